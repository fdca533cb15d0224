// SPDX-License-Identifier: Apache-2.0
// revbridge.dll under Wine: the natives called through the JNI host, with
// the cross-built recording providers behind them and the registry fixtures
// that run-wine.sh imports.
#include <windows.h>
// After windows.h, which it needs.
#include <tlhelp32.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/windows/check.h"
#include "tests/windows/jni_host.h"
#include "tests/windows/natives.h"
#include "tests/windows/support.h"

using support::Provider;
using Strings = std::vector<std::optional<std::u16string>>;

namespace {

const char kRecordingKey[] = "Software\\RevbridgeTests\\Recording";

host::Jvm& jvm() {
  static host::Jvm instance;
  return instance;
}

host::Bridge& bridge() {
  static host::Bridge natives(support::binDir() + "\\revbridge.dll");
  return natives;
}

JNIEnv* env() { return jvm().env(); }
jclass receiver() {
  static jclass cls = jvm().defineClass(
      host::ClassDef{"com/obrek/vantae/managedprojects/scci/JavaSCCInterface", {}});
  return cls;
}

std::string repeated(char c, std::size_t n) { return std::string(n, c); }

// Display names of a String[] result, sorted; {"<null>"} for a null array.
std::vector<std::string> sortedNames(jobjectArray array) {
  if (array == nullptr) return {"<null>"};
  std::vector<std::string> names;
  for (const auto& element : jvm().elements(array)) {
    names.push_back(element ? jvm().textUtf8(jvm().string(*element)) : "<null element>");
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string joined(const std::vector<std::string>& parts) {
  std::string out;
  for (const std::string& part : parts) out += (out.empty() ? "" : " ") + part;
  return out;
}

std::optional<std::string> keyOf(const std::string& displayName) {
  jstring key = bridge().getProviderKey(env(), receiver(), jvm().utf8(displayName));
  if (key == nullptr) return std::nullopt;
  return jvm().textUtf8(key);
}

jlong initialize(const char* key) {
  return bridge().initialize(env(), receiver(), key != nullptr ? jvm().utf8(key) : nullptr);
}

// The Java project object: getters and setters over four fields.
jclass projectClass() {
  static jclass cls = [] {
    host::ClassDef definition;
    definition.name = "revtest/Project";
    const char* getter = "()Ljava/lang/String;";
    const char* setter = "(Ljava/lang/String;)V";
    for (const char* name : {"User", "ProjectName", "LocalPath", "AuxProjPath"}) {
      std::string field = name;
      definition.methods[{"get" + field, getter}] =
          [field](jobject self, const std::vector<jvalue>&) { return jvm().field(self, field); };
      definition.methods[{"set" + field, setter}] = [field](jobject self,
                                                            const std::vector<jvalue>& args) {
        jvm().setField(self, field, args.at(0).l);
        return jobject{nullptr};
      };
    }
    definition.methods[{"reGetLocalPath", getter}] = [](jobject self, const std::vector<jvalue>&) {
      return jvm().field(self, "LocalPath");
    };
    return jvm().defineClass(definition);
  }();
  return cls;
}

jobject project(const std::u16string& user, const std::u16string& name, const std::u16string& local,
                const std::u16string& aux) {
  jobject object = jvm().newObject(projectClass());
  jvm().setField(object, "User", jvm().string(user));
  jvm().setField(object, "ProjectName", jvm().string(name));
  jvm().setField(object, "LocalPath", jvm().string(local));
  jvm().setField(object, "AuxProjPath", jvm().string(aux));
  return object;
}

// A handle to the recording provider with a project open, so that the
// provider has the text-out callback.
jlong openRecordingProject() {
  jlong handle = initialize(kRecordingKey);
  REQUIRE(handle != 0);
  REQUIRE(bridge().openProject(env(), receiver(), handle,
                               project(u"user", u"$/proj", u"C:\\work", u"aux")) == 0);
  return handle;
}

void expectAllReleased() {
  CHECK_EQ(jvm().charsOutstanding(), 0);
  CHECK(!jvm().exceptionPending());
}

}  // namespace

// --- registry ------------------------------------------------------------

TEST_CASE(registry_providers_listed) {
  Provider::reset();
  jobjectArray names = bridge().getProviders(env(), receiver());
  std::vector<std::string> expected = {"Key of 259",    "Key of 260",       "Minimal",
                                       "No Initialize", repeated('N', 259), "Recording Provider"};
  std::sort(expected.begin(), expected.end());
  CHECK_EQ(joined(sortedNames(names)), joined(expected));
  const struct {
    const char* name;
    std::optional<std::string> key;
  } rows[] = {
      {"Recording Provider", std::string(kRecordingKey)},
      {"No Initialize", std::string("Software\\RevbridgeTests\\NoInitialize")},
      {"Minimal", std::string("Software\\RevbridgeTests\\Minimal")},
      {"Key of 259", repeated('N', 259)},  // 259 bytes and the terminator fill the buffer
      {"Key of 260", std::nullopt},        // one byte too many
      {"recording provider", std::string(kRecordingKey)},  // value names ignore case
      {"No Such Provider", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& row : rows) {
    std::optional<std::string> key = keyOf(row.name);
    if (!CHECK_EQ(key.value_or("<null>"), row.key.value_or("<null>")))
      std::printf("    for %s\n", row.name);
  }
  CHECK_EQ(keyOf(repeated('N', 259)).value_or("<null>"), std::string(kRecordingKey));
  CHECK(bridge().getProviderKey(env(), receiver(), nullptr) == nullptr);
  expectAllReleased();
  CHECK(Provider::journal().empty());
}

TEST_CASE(registry_name_of_260_characters) {
  // A value name that does not fit the 260-byte buffer fails the listing.
  CHECK(bridge().getProviders(env(), receiver()) == nullptr);
  CHECK_EQ(keyOf("Recording Provider").value_or("<null>"), std::string(kRecordingKey));
  expectAllReleased();
}

TEST_CASE(registry_empty_list) {
  Provider::reset();
  jobjectArray names = bridge().getProviders(env(), receiver());
  REQUIRE(names != nullptr);
  CHECK_EQ(jvm().elements(names).size(), 0u);
  // No ProviderRegKey: no default provider.
  CHECK_EQ(initialize(nullptr), 0);
  CHECK(Provider::journal().empty());
  expectAllReleased();
}

TEST_CASE(registry_absent) {
  Provider::reset();
  CHECK(bridge().getProviders(env(), receiver()) == nullptr);
  CHECK(!keyOf("Recording Provider").has_value());
  CHECK_EQ(initialize(nullptr), 0);
  CHECK_EQ(initialize(kRecordingKey), 0);
  CHECK(Provider::journal().empty());
  expectAllReleased();
}

// --- loading and the failure paths of _initialize -------------------------

TEST_CASE(initialize_failure_paths_release_the_library) {
  const struct {
    const char* key;
    const char* failInitialize;  // result.SccInitialize, or null
    std::vector<std::string> events;
  } rows[] = {
      {"Software\\RevbridgeTests\\NoServerPath", nullptr, {}},
      {"Software\\RevbridgeTests\\MissingLibrary", nullptr, {}},
      {"Software\\RevbridgeTests\\NoSuchKey", nullptr, {}},
      // The server path is one byte too long for the buffer: nothing is loaded.
      {"Software\\RevbridgeTests\\Path260", nullptr, {}},
      {"Software\\RevbridgeTests\\NoInitialize", nullptr, {"Load", "SccUninitialize", "Unload"}},
      {kRecordingKey, "-3", {"Load", "SccInitialize", "SccUninitialize", "Unload"}},
      {kRecordingKey, "1", {"Load", "SccInitialize", "SccUninitialize", "Unload"}},
      {"Software\\RevbridgeTests\\NoUninitialize", "-1", {"Load", "SccInitialize", "Unload"}},
  };
  for (const auto& row : rows) {
    Provider::reset();
    if (row.failInitialize != nullptr) Provider::set("result.SccInitialize", row.failInitialize);
    CHECK_EQ(initialize(row.key), 0);
    if (!CHECK_EQ(joined(Provider::events()), joined(row.events)))
      std::printf("    for %s\n", row.key);
  }
  // A key longer than its 260-byte buffer names nothing.
  Provider::reset();
  CHECK_EQ(initialize(repeated('K', 300).c_str()), 0);
  CHECK(Provider::journal().empty());
  expectAllReleased();
}

TEST_CASE(initialize_loads_from_the_server_path) {
  Provider::reset();
  Provider::set("init.name", "Wine Recording");
  Provider::set("init.caps", "0x80000005");
  // The longest path that fits the buffer loads the provider.
  jlong handle = initialize("Software\\RevbridgeTests\\Path259");
  REQUIRE(handle != 0);
  CHECK_EQ(joined(Provider::events()), std::string("Load SccInitialize"));
  std::vector<std::string> init = Provider::calls("SccInitialize");
  REQUIRE(init.size() == 1u);
  CHECK_EQ(Provider::field(init[0], "caller"), std::string("\"Sorvella for Java SCM v2\""));
  CHECK_EQ(Provider::field(init[0], "hwnd"), std::string("null"));
  CHECK_EQ(jvm().textUtf8(bridge().getSCCName(env(), receiver(), handle)),
           std::string("Wine Recording"));
  CHECK_EQ(bridge().getCapabilities(env(), receiver(), handle),
           static_cast<jlong>(static_cast<std::int32_t>(0x80000005u)));

  // The default provider, through ProviderRegKey; the library is already in.
  Provider::reset();
  jlong second = initialize(nullptr);
  CHECK(second != 0 && second != handle);
  CHECK_EQ(joined(Provider::events()), std::string("SccInitialize"));

  Provider::reset();
  Provider::set("result.SccUninitialize", "-7");
  CHECK_EQ(bridge().uninitialize(env(), receiver(), handle), -7);
  // The context is gone: a second _uninitialize, and any call that would
  // hand it over, calls nothing.
  CHECK_EQ(bridge().uninitialize(env(), receiver(), handle), -15);
  CHECK_EQ(bridge().getFiles(env(), receiver(), handle, 1, jvm().strings({u"a.txt"})), -15);
  std::vector<std::string> calls = Provider::calls("SccUninitialize");
  REQUIRE(calls.size() == 1u);
  CHECK(Provider::field(calls[0], "ctx") != "null");
  CHECK_EQ(joined(Provider::events()), std::string("SccUninitialize"));
  // The library stays: nothing is unloaded after _uninitialize.
  CHECK_EQ(Provider::calls("Unload").size(), 0u);
  CHECK_EQ(jvm().textUtf8(bridge().getSCCName(env(), receiver(), handle)),
           std::string("Wine Recording"));
  expectAllReleased();
}

// A handle is the record's address: on 32-bit Windows widened with its sign,
// and only its low 32 bits count when it comes back; where addresses are 64
// bits the whole long counts, so a changed high word is a handle never issued.
TEST_CASE(handles_and_their_high_word) {
  Provider::reset();
  Provider::set("init.caps", "0x12345");
  jlong handle = initialize(kRecordingKey);
  REQUIRE(handle != 0);
  const jlong highWord = static_cast<jlong>(0x5a5a5a5aLL) << 32;
  const jlong lowWord = handle & 0xffffffffLL;
  if (sizeof(void*) == 4) {
    CHECK_EQ(handle, static_cast<jlong>(static_cast<std::int32_t>(lowWord)));
    for (jlong variant : {lowWord, lowWord | highWord, handle ^ highWord}) {
      CHECK_EQ(bridge().getCapabilities(env(), receiver(), variant), 0x12345);
    }
  } else {
    CHECK_EQ(bridge().getCapabilities(env(), receiver(), handle), 0x12345);
    CHECK_EQ(bridge().getCapabilities(env(), receiver(), handle ^ highWord), -15);
  }
  CHECK_EQ(bridge().getCapabilities(env(), receiver(), 0), -15);
  expectAllReleased();
}

// SccGetVersion takes no context: after _uninitialize it is the provider's
// answer still, wherever the provider runs.
TEST_CASE(version_after_uninitialize) {
  Provider::reset();
  Provider::set("result.SccGetVersion", "0x00010002");
  jlong handle = initialize(kRecordingKey);
  REQUIRE(handle != 0);
  CHECK_EQ(bridge().uninitialize(env(), receiver(), handle), 0);
  CHECK_EQ(bridge().getVersion(env(), receiver(), handle), 0x00010002);
  CHECK_EQ(bridge().getVersion(env(), receiver(), handle), 0x00010002);
  expectAllReleased();
}

TEST_CASE(missing_entry_points) {
  Provider::reset();
  jlong minimal = initialize("Software\\RevbridgeTests\\Minimal");
  REQUIRE(minimal != 0);
  CHECK_EQ(bridge().getVersion(env(), receiver(), minimal), 0);
  CHECK_EQ(bridge().closeProject(env(), receiver(), minimal), -15);
  CHECK_EQ(bridge().getFiles(env(), receiver(), minimal, 1, jvm().strings({u"a.txt"})), -15);
  jlong noUninitialize = initialize("Software\\RevbridgeTests\\NoUninitialize");
  REQUIRE(noUninitialize != 0);
  CHECK_EQ(bridge().uninitialize(env(), receiver(), noUninitialize), -15);
  CHECK_EQ(bridge().getVersion(env(), receiver(), noUninitialize), 0x00010003);
  CHECK_EQ(joined(Provider::events()),
           std::string("Load SccInitialize Load SccInitialize SccGetVersion"));
  expectAllReleased();
}

// --- calling conventions --------------------------------------------------

namespace {

// The stack pointer, read around a call: a callee that pops a different
// number of argument bytes than the caller pushed leaves it moved.
#if defined(__i386__)
#define READ_STACK_POINTER(var) asm volatile("movl %%esp, %0" : "=r"(var))
#else
#define READ_STACK_POINTER(var) asm volatile("movq %%rsp, %0" : "=r"(var))
#endif

int unbalancedCalls = 0;

template <typename Result, typename... Params, typename... Args>
Result balanced(host::Native<Result, Params...> native, Args... args) {
  std::uintptr_t before = 0;
  std::uintptr_t after = 0;
  READ_STACK_POINTER(before);
  Result result = native(env(), receiver(), args...);
  READ_STACK_POINTER(after);
  if (before != after) ++unbalancedCalls;
  return result;
}

template <typename... Params, typename... Args>
void balancedVoid(host::Native<void, Params...> native, Args... args) {
  std::uintptr_t before = 0;
  std::uintptr_t after = 0;
  READ_STACK_POINTER(before);
  native(env(), receiver(), args...);
  READ_STACK_POINTER(after);
  if (before != after) ++unbalancedCalls;
}

std::vector<std::u16string> texts(jobjectArray array) {
  std::vector<std::u16string> out;
  if (array == nullptr) return out;
  for (const auto& element : jvm().elements(array)) out.push_back(element.value_or(u"<null>"));
  return out;
}

}  // namespace

// Many calls of natives of every argument size (8 to 36 bytes), of provider
// entry points of 0 to 9 arguments and of both callbacks, each with results
// that change from round to round.  A calling convention that does not
// match corrupts the stack within a few calls.
TEST_CASE(calling_conventions_in_a_loop) {
  Provider::reset();
  jlong handle = openRecordingProject();
  host::Bridge& b = bridge();
  const int rounds = 150;
  for (int i = 0; i < rounds; ++i) {
    Provider::reset();
    auto code = [i](int entry) { return std::to_string(entry * 1000 + i - 75); };
    const char* entries[] = {"SccGet",
                             "SccCheckout",
                             "SccCheckin",
                             "SccUncheckout",
                             "SccAdd",
                             "SccRemove",
                             "SccDiff",
                             "SccHistory",
                             "SccProperties",
                             "SccRunScc",
                             "SccGetCommandOptions",
                             "SccPopulateList",
                             "SccCloseProject",
                             "SccOpenProject",
                             "SccGetProjPath"};
    for (int e = 0; e < 15; ++e) Provider::set(std::string("result.") + entries[e], code(e));
    Provider::set("result.SccGetVersion", std::to_string(0x10000 + i));
    Provider::set("message.SccCheckout.repeat", std::to_string(i % 5));
    Provider::set("message.SccDiff.1", std::to_string(i - 3) + " diff " + std::to_string(i));
    Provider::set("populate.keep", std::to_string(i % 4));
    Provider::set("populate.remove", std::to_string((i + 1) % 3));
    Provider::set("queryinfo.status", std::to_string(i) + "," + std::to_string(-i));

    const int n = 1 + i % 3;
    Strings files;
    for (int f = 0; f < 3; ++f)
      files.push_back(u"file" + host::fromUtf8(std::to_string(i * 10 + f)) + u".txt");
    auto array = [&] { return jvm().strings(files); };
    auto expect = [&](jlong got, int entry, const char* what) {
      if (!CHECK_EQ(got, static_cast<jlong>(std::stoi(code(entry)))))
        std::printf("    %s in round %d\n", what, i);
    };

    CHECK_EQ(balanced(b.getVersion, handle), static_cast<jlong>(0x10000 + i));
    expect(balanced(b.getFiles, handle, static_cast<jlong>(n), array()), 0, "_getFiles");
    expect(balanced(b.checkout, handle, static_cast<jlong>(n), array(), jvm().utf8("co")), 1,
           "_checkout");
    expect(balanced(b.checkin, handle, static_cast<jlong>(n), array(), jvm().utf8("ci")), 2,
           "_checkin");
    expect(balanced(b.uncheckout, handle, static_cast<jlong>(n), array()), 3, "_uncheckout");
    expect(balanced(b.add, handle, static_cast<jlong>(n), array(), jvm().utf8("add")), 4, "_add");
    expect(balanced(b.remove, handle, static_cast<jlong>(n), array(), jvm().utf8("rm")), 5,
           "_remove");
    expect(balanced(b.diff, handle, jvm().utf8("d.txt")), 6, "_diff");
    expect(balanced(b.history, handle, static_cast<jlong>(n), array()), 7, "_history");
    expect(balanced(b.properties, handle, jvm().utf8("p.txt")), 8, "_properties");
    expect(balanced(b.runScc, handle, static_cast<jlong>(n), array()), 9, "_runScc");
    expect(balanced(b.getCommandOptions, handle, static_cast<jlong>(i % 10)), 10,
           "_getCommandOptions");
    expect(balanced(b.checkCommandOptions, handle, static_cast<jlong>(i % 10)), 10,
           "_checkCommandOptions");
    expect(balanced(b.populateList, handle, static_cast<jlong>(i % 10), static_cast<jlong>(n),
                    array()),
           11, "_populateList");
    jobject p = project(u"user", u"$/proj", u"C:\\work", u"aux");
    expect(
        balanced(b.getProjPath, handle, p, static_cast<jboolean>(i % 2), static_cast<jboolean>(1)),
        14, "_getProjPath");
    expect(balanced(b.reGetProjPath, handle, p, jvm().utf8("u2"), static_cast<jstring>(nullptr),
                    static_cast<jboolean>(0), static_cast<jboolean>(i % 2)),
           14, "_reGetProjPath");
    expect(balanced(b.closeProject, handle), 12, "_closeProject");
    expect(balanced(b.openProject, handle, p), 13, "_openProject");
    balancedVoid(b.setTracing, handle, static_cast<jint>(0),
                 jvm().utf8(support::workDir() + "\\unused.log"));

    jintArray statuses = balanced(b.queryInfo, handle, static_cast<jlong>(n), array());
    REQUIRE(statuses != nullptr);
    std::vector<std::int32_t> expectedStatuses = {i, -i, -1};
    expectedStatuses.resize(static_cast<std::size_t>(n));
    CHECK(jvm().ints(statuses) == expectedStatuses);

    // The text-out callback ran i % 5 times in _checkout and once in _diff,
    // whose message of type 4 (a cancel poll) is not kept.
    std::vector<std::u16string> messages = texts(balanced(b.getErrList, handle));
    std::vector<std::u16string> expectedMessages;
    for (int m = 1; m <= i % 5; ++m)
      expectedMessages.push_back(u"1 message " + host::fromUtf8(std::to_string(m)));
    if (i - 3 != 4)
      expectedMessages.push_back(
          host::fromUtf8(std::to_string(i - 3) + " diff " + std::to_string(i)));
    if (!CHECK(messages == expectedMessages)) std::printf("    messages in round %d\n", i);

    // The populate-list callback ran once per name.
    CHECK_EQ(texts(balanced(b.getPopulateList, handle, static_cast<jlong>(1))).size(),
             static_cast<std::size_t>(i % 4));
    CHECK_EQ(texts(balanced(b.getPopulateList, handle, static_cast<jlong>(0))).size(),
             static_cast<std::size_t>((i + 1) % 3));
    std::vector<std::string> populate = Provider::calls("PopulateCallbacks");
    REQUIRE(populate.size() == 1u);
    CHECK_EQ(Provider::field(populate[0], "calls"), std::to_string(i % 4 + (i + 1) % 3));
    CHECK_EQ(Provider::field(populate[0], "allTrue"), std::string("1"));

    // The provider saw the count and names the native passed.
    std::vector<std::string> checkout = Provider::calls("SccCheckout");
    REQUIRE(checkout.size() == 1u);
    CHECK_EQ(Provider::field(checkout[0], "n"), std::to_string(n));
    CHECK_EQ(Provider::field(checkout[0], "comment"), std::string("\"co\""));
    std::vector<std::string> options = Provider::calls("SccGetCommandOptions");
    REQUIRE(options.size() == 2u);
    CHECK_EQ(Provider::field(options[0], "command"), std::to_string(i % 10));
    CHECK_EQ(Provider::field(options[1], "slot"), std::string("null"));
    if (check::failures() > 0) break;
  }
  CHECK_EQ(unbalancedCalls, 0);
  expectAllReleased();
}

// --- trace log ---------------------------------------------------------------

// Trace lines end in a lone line feed, and the file is opened and closed for
// every write, so it can be moved or deleted between two of them.
TEST_CASE(trace_file_line_ends_and_moves) {
  Provider::reset();
  jlong handle = initialize(kRecordingKey);
  REQUIRE(handle != 0);
  const std::string file = support::workDir() + "\\trace.log";
  const std::string moved = support::workDir() + "\\moved.log";
  bridge().setTracing(env(), receiver(), handle, 2, jvm().utf8(file));
  CHECK_EQ(bridge().getVersion(env(), receiver(), handle), 0x00010003);
  std::string first = support::readFile(file);
  CHECK(first.find('\r') == std::string::npos);
  CHECK(first.find("SCCIH> Setting tracing in " + file + " level=2\n") != std::string::npos);
  CHECK(first.find("SCCIH: Missing capability\n") != std::string::npos);
  CHECK(first.find("SCCIH> -->Getting SCCI version\n") != std::string::npos);
  CHECK(first.size() >= 2 && first.substr(first.size() - 2) == std::string("n\n"));

  // Moved away between two writes: the next write makes a new file.
  REQUIRE(MoveFileA(file.c_str(), moved.c_str()) != 0);
  CHECK_EQ(bridge().getVersion(env(), receiver(), handle), 0x00010003);
  CHECK_EQ(support::readFile(moved), first);
  std::string second = support::readFile(file);
  CHECK(second.find('\r') == std::string::npos);
  CHECK_EQ(std::count(second.begin(), second.end(), '\n'), 2);
  CHECK(second.find("SCCIH> -->Getting SCCI version\n") != std::string::npos);
  CHECK(second.find("SCCIH> <--Getting SCCI version\n") != std::string::npos);

  // Deleted between two writes: likewise.
  REQUIRE(DeleteFileA(file.c_str()) != 0);
  bridge().setTracing(env(), receiver(), handle, 1, jvm().utf8(file));
  CHECK_EQ(bridge().getVersion(env(), receiver(), handle), 0x00010003);
  std::string third = support::readFile(file);
  CHECK(third.find("SCCIH> Setting tracing in " + file + " level=1\n") != std::string::npos);
  CHECK(third.find("Getting SCCI version") == std::string::npos);  // a level-2 line
  CHECK(third.find('\r') == std::string::npos);
  expectAllReleased();
}

// --- locale ---------------------------------------------------------------

// Project and file strings are converted in the ANSI code page of the user's
// default locale, here 1252: a character it cannot represent gives null.
TEST_CASE(locale_conversions_in_the_ansi_code_page) {
  REQUIRE(GetACP() == 1252);
  Provider::reset();
  jlong handle = openRecordingProject();
  const struct {
    std::u16string text;
    const char* journal;  // what the provider saw, as its journal writes it
  } rows[] = {
      {u"plain", "\"plain\""},
      {u"caf\u00e9", "\"caf\\xe9\""},
      {u"\u20ac 5", "\"\\x80 5\""},
      {u"\u00fc\u00df", "\"\\xfc\\xdf\""},
      {u"\u4e00", "null"},   // no CJK in 1252
      {u"A\u0100", "null"},  // no A with macron, and no best-fit 'A' either
      {u"\u0142", "null"},   // no l with stroke
      {u"\u03a9", "null"},   // no Greek
      {u"a\xd800"
       u"b",
       "null"},             // a lone high surrogate is no character
      {u"\xdc00", "null"},  // nor a lone low one
  };
  for (const auto& row : rows) {
    Provider::reset();
    CHECK_EQ(bridge().checkout(env(), receiver(), handle, 2, jvm().strings({row.text, u"x.txt"}),
                               jvm().string(row.text)),
             0);
    std::vector<std::string> calls = Provider::calls("SccCheckout");
    REQUIRE(calls.size() == 1u);
    if (!CHECK_EQ(Provider::field(calls[0], "comment"), std::string(row.journal)) ||
        !CHECK_EQ(Provider::field(calls[0], "names"),
                  "[" + std::string(row.journal) + ",\"x.txt\"]")) {
      std::printf("    for %s\n", check::show(row.text).c_str());
    }
  }
  // And back: the provider's bytes in code page 1252 become Java characters.
  Provider::reset();
  Provider::set("message.SccDiff.1", "1 caf\xe9 \x80");
  Provider::set("message.SccDiff.2", "2 \xfc\xdf");
  CHECK_EQ(bridge().diff(env(), receiver(), handle, jvm().utf8("a.txt")), 0);
  std::vector<std::u16string> messages = texts(bridge().getErrList(env(), receiver(), handle));
  CHECK(messages == (std::vector<std::u16string>{u"1 caf\u00e9 \u20ac", u"2 \u00fc\u00df"}));
  expectAllReleased();
}

// --- provider hosts -------------------------------------------------------

// The other registry view holds a provider of the other bitness: listed
// after the own view's names (a name in both counts once, as the own view
// has it), its key opened there, its library served by the host of its
// bitness; the default provider key comes from the other view when the own
// view has none.
TEST_CASE(registry_views_and_bitness) {
  const std::string own = std::to_string(sizeof(void*) * 8);
  const std::string other = sizeof(void*) == 8 ? "32" : "64";
  jobjectArray listed = bridge().getProviders(env(), receiver());
  REQUIRE(listed != nullptr);
  std::vector<std::string> names;
  for (const auto& element : jvm().elements(listed)) {
    names.push_back(element ? jvm().textUtf8(jvm().string(*element)) : "<null>");
  }
  REQUIRE(names.size() == 3u);
  std::vector<std::string> ownNames(names.begin(), names.begin() + 2);
  std::sort(ownNames.begin(), ownNames.end());
  CHECK_EQ(joined(ownNames), std::string("Own Provider Shared Name"));
  CHECK_EQ(names[2], std::string("Other Provider"));
  CHECK_EQ(keyOf("Other Provider").value_or("<none>"),
           std::string("Software\\RevbridgeTests\\Other"));
  CHECK_EQ(keyOf("shared name").value_or("<none>"), std::string("Software\\RevbridgeTests\\Own"));

  struct Row {
    const char* key;
    const std::string& bits;
  } rows[] = {
      {"Software\\RevbridgeTests\\Other", other},
      {nullptr, other},  // the default provider, from the other view
      {"Software\\RevbridgeTests\\Own", own},
  };
  for (const Row& row : rows) {
    Provider::reset();
    Provider::set("init.name", "Bits " + row.bits);
    Provider::set("message.SccOpenProject.1", "1 opened");
    Provider::set("populate.keep", "2");
    Provider::set("queryinfo.status", "7,-2");
    jlong handle = initialize(row.key);
    REQUIRE(handle != 0);
    std::vector<std::string> loads = Provider::calls("Load");
    REQUIRE(loads.size() == 1u);
    if (!CHECK_EQ(Provider::field(loads[0], "bits"), row.bits))
      std::printf("    for %s\n", row.key != nullptr ? row.key : "the default provider");
    CHECK_EQ(jvm().textUtf8(bridge().getSCCName(env(), receiver(), handle)), "Bits " + row.bits);
    CHECK_EQ(bridge().openProject(env(), receiver(), handle,
                                  project(u"user", u"$/proj", u"C:\\work", u"aux")),
             0);
    CHECK(texts(bridge().getErrList(env(), receiver(), handle)) ==
          std::vector<std::u16string>{u"1 opened"});
    jintArray statuses =
        bridge().queryInfo(env(), receiver(), handle, 2, jvm().strings({u"a.txt", u"b.txt"}));
    CHECK(jvm().ints(statuses) == (std::vector<std::int32_t>{7, -2}));
    CHECK_EQ(bridge().populateList(env(), receiver(), handle, 0, 1, jvm().strings({u"a.txt"})), 0);
    CHECK(texts(bridge().getPopulateList(env(), receiver(), handle, 1)) ==
          (std::vector<std::u16string>{u"keep-1", u"keep-2"}));
    CHECK_EQ(bridge().uninitialize(env(), receiver(), handle), 0);
  }
  expectAllReleased();
}

// A provider host that faults, exits or never answers in a call (the
// timeout is 3000 ms here): the call gives -15, an error message says how
// the host ended, and later calls give -15 at once.
TEST_CASE(host_faults_end_the_call) {
  const struct {
    const char* fault;
    const char* ending;
  } rows[] = {
      {"crash", "the host ended (exception 0xc0000005)"},
      {"exit 7", "the host ended (exit code 7)"},
      {"hang", "no answer within 3000 ms (ended by the bridge)"},
  };
  jlong other = initialize(kRecordingKey);
  REQUIRE(other != 0);
  for (const auto& row : rows) {
    Provider::reset();
    jlong handle = openRecordingProject();
    texts(bridge().getErrList(env(), receiver(), handle));
    Provider::set("fault.SccCheckout", row.fault);
    CHECK_EQ(
        bridge().checkout(env(), receiver(), handle, 1, jvm().strings({u"a.txt"}), jvm().utf8("c")),
        -15);
    std::vector<std::u16string> messages = texts(bridge().getErrList(env(), receiver(), handle));
    std::u16string expected =
        u"3 Provider host failed in SccCheckout: " + host::fromUtf8(row.ending);
    if (!CHECK(messages == std::vector<std::u16string>{expected})) {
      for (const auto& message : messages)
        std::printf("    got %s\n", check::show(message).c_str());
    }
    Provider::reset();
    CHECK_EQ(bridge().getVersion(env(), receiver(), handle), -15);
    CHECK_EQ(bridge().uninitialize(env(), receiver(), handle), -15);
    CHECK(Provider::journal().empty());
    CHECK_EQ(bridge().getVersion(env(), receiver(), other), 0x00010003);
  }
  CHECK_EQ(bridge().uninitialize(env(), receiver(), other), 0);
  expectAllReleased();
}

namespace {

// The provider hosts that the process `parent` started, still there or not.
std::vector<DWORD> hostsOf(DWORD parent) {
  std::vector<DWORD> hosts;
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return hosts;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot, &entry); more;
       more = Process32NextW(snapshot, &entry)) {
    if (entry.th32ParentProcessID == parent && std::wcsncmp(entry.szExeFile, L"revhost", 7) == 0) {
      hosts.push_back(entry.th32ProcessID);
    }
  }
  CloseHandle(snapshot);
  return hosts;
}

bool running(DWORD pid) {
  HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, pid);
  if (process == nullptr) return false;
  bool alive = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
  CloseHandle(process);
  return alive;
}

// Whether the process ends within `ms`.
bool endsWithin(DWORD pid, DWORD ms) {
  ULONGLONG deadline = GetTickCount64() + ms;
  while (running(pid) && GetTickCount64() < deadline) Sleep(20);
  return !running(pid);
}

// Stops every thread of the process, as a debugger would.
void suspend(DWORD pid) {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  REQUIRE(snapshot != INVALID_HANDLE_VALUE);
  THREADENTRY32 entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
    if (entry.th32OwnerProcessID != pid) continue;
    HANDLE thread = OpenThread(THREAD_SUSPEND_RESUME, FALSE, entry.th32ThreadID);
    if (thread != nullptr) {
      SuspendThread(thread);
      CloseHandle(thread);
    }
  }
  CloseHandle(snapshot);
}

// Starts this program again with the arguments, inheriting every
// inheritable handle of this process, as a JVM starts its processes.
HANDLE startThisProgram(const std::string& arguments) {
  char path[MAX_PATH];
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string command = std::string("\"") + path + "\" " + arguments;
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started{};
  if (!CreateProcessA(path, &command[0], nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr,
                      &startup, &started)) {
    return nullptr;
  }
  CloseHandle(started.hThread);
  return started.hProcess;
}

// Starts programs that sleep a while, one after the other, until told to
// stop.
DWORD WINAPI startSleepers(void* stop) {
  while (!*static_cast<std::atomic<bool>*>(stop)) {
    HANDLE sleeper = startThisProgram("--sleep 4000");
    if (sleeper == nullptr) return 1;
    CloseHandle(sleeper);
  }
  return 0;
}

}  // namespace

// A host whose threads are all stopped takes no call: a call larger than the
// channel holds gives -15 at the timeout (3000 ms here), and the host is
// ended.
TEST_CASE(host_stopped_before_the_call_is_sent) {
  Provider::reset();
  jlong handle = openRecordingProject();
  std::vector<DWORD> hosts = hostsOf(GetCurrentProcessId());
  REQUIRE(hosts.size() == 1);
  texts(bridge().getErrList(env(), receiver(), handle));
  suspend(hosts[0]);
  Strings names(100000, std::u16string(40, u'n'));
  jintArray statuses = bridge().queryInfo(env(), receiver(), handle, 100000, jvm().strings(names));
  CHECK(jvm().ints(statuses) == std::vector<std::int32_t>(100000, -1));
  std::vector<std::u16string> messages = texts(bridge().getErrList(env(), receiver(), handle));
  CHECK(messages ==
        std::vector<std::u16string>{u"3 Provider host failed in SccQueryInfo: no answer "
                                    u"within 3000 ms (ended by the bridge)"});
  CHECK(!running(hosts[0]));
  CHECK_EQ(bridge().getVersion(env(), receiver(), handle), -15);
  expectAllReleased();
}

// Processes that another thread starts with every inheritable handle while
// hosts are started get no end of a host's channel: each host that exits is
// seen to end at once, not at the timeout (3000 ms here).
TEST_CASE(host_channel_not_inherited) {
  Provider::reset();
  Provider::set("fault.SccCheckout", "exit 7");
  std::atomic<bool> done{false};
  HANDLE starter = CreateThread(nullptr, 0, startSleepers, &done, 0, nullptr);
  REQUIRE(starter != nullptr);
  for (int round = 0; round < 20; ++round) {
    jlong handle = openRecordingProject();
    texts(bridge().getErrList(env(), receiver(), handle));
    CHECK_EQ(
        bridge().checkout(env(), receiver(), handle, 1, jvm().strings({u"a.txt"}), jvm().utf8("c")),
        -15);
    std::vector<std::u16string> messages = texts(bridge().getErrList(env(), receiver(), handle));
    if (!CHECK(messages ==
               std::vector<std::u16string>{u"3 Provider host failed in SccCheckout: the "
                                           u"host ended (exit code 7)"})) {
      for (const auto& message : messages)
        std::printf("    round %d: %s\n", round, check::show(message).c_str());
      break;
    }
  }
  done = true;
  WaitForSingleObject(starter, INFINITE);
  CloseHandle(starter);
  expectAllReleased();
}

// A bridge killed while its host loads the library (the provider sleeps a
// minute in its constructor) leaves no host behind, in every round: however
// late the host's threads start, as they may on a busy machine.
TEST_CASE(host_ends_with_a_bridge_killed_while_loading) {
  for (int round = 0; round < 10; ++round) {
    Provider::reset();
    Provider::set("load.sleep", "60");
    HANDLE bridgeProcess = startThisProgram(std::string("--initialize ") + kRecordingKey);
    if (!CHECK(bridgeProcess != nullptr)) break;
    DWORD bridgePid = GetProcessId(bridgeProcess);
    std::vector<DWORD> hosts;
    ULONGLONG deadline = GetTickCount64() + 30000;
    while (GetTickCount64() < deadline) {
      hosts = hostsOf(bridgePid);
      if (hosts.size() == 1 && Provider::events() == std::vector<std::string>{"Load"}) break;
      Sleep(20);
    }
    CHECK(hosts.size() == 1);
    CHECK(Provider::events() == std::vector<std::string>{"Load"});
    TerminateProcess(bridgeProcess, 9);
    WaitForSingleObject(bridgeProcess, INFINITE);
    CloseHandle(bridgeProcess);
    bool ended = true;
    for (DWORD host : hosts) {
      if (endsWithin(host, 20000)) continue;
      ended = false;
      HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, host);
      if (process != nullptr) {
        TerminateProcess(process, 1);
        CloseHandle(process);
      }
    }
    if (!CHECK(ended) || hosts.size() != 1) {
      std::printf("    round %d: %zu hosts, events:", round, hosts.size());
      for (const std::string& event : Provider::events()) std::printf(" %s", event.c_str());
      std::printf("\n");
      break;
    }
  }
}

// Every JNI allocation of a call is made to fail in turn (NewString,
// NewStringUTF, NewObjectArray, NewIntArray, GetStringUTFChars): the call
// stops there and gives its failure value, lends no characters out, and makes
// no JNI call with the exception pending (the host would abort).  The last
// attempt, in which nothing fails, succeeds.
TEST_CASE(allocation_failures_in_jni_calls) {
  Provider::reset();
  Provider::set("message.SccHistory.repeat", "3");
  Provider::set("populate.keep", "4");
  jlong handle = openRecordingProject();
  jstring key = jvm().utf8(kRecordingKey);
  jobjectArray names = jvm().strings({u"a.c", u"b\u00e9.c", std::nullopt, u"c.c"});
  jobject object = project(u"user", u"$/proj", u"C:\\work", u"aux");
  host::Bridge& b = bridge();
  struct Walked {
    const char* name;
    std::function<void()> prepare;
    std::function<bool()> call;  // true: the success value
  };
  const std::vector<Walked> walk = {
      {"_getProviders", nullptr, [&] { return b.getProviders(env(), receiver()) != nullptr; }},
      {"_initialize", nullptr, [&] { return b.initialize(env(), receiver(), key) != 0; }},
      {"_getSCCName", nullptr, [&] { return b.getSCCName(env(), receiver(), handle) != nullptr; }},
      {"_queryInfo", nullptr,
       [&] { return b.queryInfo(env(), receiver(), handle, 4, names) != nullptr; }},
      {"_openProject", nullptr,
       [&] {
         return b.openProject(env(), receiver(), handle, object) == 0 && !jvm().exceptionPending();
       }},
      {"_getErrList", [&] { b.history(env(), receiver(), handle, 4, names); },
       [&] { return b.getErrList(env(), receiver(), handle) != nullptr; }},
      {"_getPopulateList", [&] { b.populateList(env(), receiver(), handle, 0, 4, names); },
       [&] { return b.getPopulateList(env(), receiver(), handle, 1) != nullptr; }},
  };
  for (const Walked& step : walk) {
    int attempts = 0;
    for (int nth = 1;; ++nth) {
      if (step.prepare) step.prepare();
      jvm().failAllocation(nth);
      bool succeeded = step.call();
      bool failed = jvm().allocationsCounted() >= nth;
      jvm().failAllocation(0);
      jvm().clearPending();
      ++attempts;
      CHECK_EQ(std::string(step.name) + (succeeded ? " succeeded" : " failed"),
               std::string(step.name) + (failed ? " failed" : " succeeded"));
      CHECK_EQ(jvm().charsOutstanding(), 0);
      if (!failed) break;
    }
    CHECK(attempts > 1);
  }
}

// An installed bridge (REVTEST_BIN) and the provider registered under
// REVTEST_KEY, which the installation tests register with a DLL of the
// other bitness: it starts as "Git" and opens a project through the git
// double that its GitPath names (GITDOUBLE_TOP is the project's folder).
TEST_CASE(installed_git_provider) {
  char key[260] = "", top[260] = "";
  REQUIRE(GetEnvironmentVariableA("REVTEST_KEY", key, sizeof key) > 0);
  REQUIRE(GetEnvironmentVariableA("GITDOUBLE_TOP", top, sizeof top) > 0);
  jlong handle = initialize(key);
  REQUIRE(handle != 0);
  CHECK_EQ(jvm().textUtf8(bridge().getSCCName(env(), receiver(), handle)), std::string("Git"));
  std::u16string local(top, top + std::char_traits<char>::length(top));
  CHECK_EQ(bridge().openProject(env(), receiver(), handle, project(u"tess", u"", local, u"")), 0);
  CHECK_EQ(bridge().uninitialize(env(), receiver(), handle), 0);
  expectAllReleased();
}

int main(int argc, char** argv) {
  // The programs the host cases start.
  if (argc == 3 && std::strcmp(argv[1], "--sleep") == 0) {
    Sleep(static_cast<DWORD>(std::atoi(argv[2])));
    return 0;
  }
  if (argc == 3 && std::strcmp(argv[1], "--initialize") == 0)
    return initialize(argv[2]) != 0 ? 0 : 1;
  return check::runMain(argc, argv);
}
