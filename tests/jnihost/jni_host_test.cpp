// SPDX-License-Identifier: Apache-2.0
// librevbridge.so driven by our own JNI host on Linux, for what a JVM cannot
// be started for: locales in which the JVM does not start, and allocations
// made to fail one by one.  The registry (REVBRIDGE_REGISTRY) lists the
// recording provider and the benchmarks' provider, which allocates nothing.
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#if defined(HOST_LEAK_CHECK)
#include <sanitizer/lsan_interface.h>
#endif

#include "revbridge_natives.h"
#include "tests/windows/check.h"
#include "tests/windows/jni_host.h"

namespace {

const char kRecordingKey[] = "Software\\RevbridgeTests\\Recording";
const char kBenchKey[] = "Software\\RevbridgeTests\\Bench";

host::Jvm& jvm() {
  static host::Jvm instance;
  return instance;
}

JNIEnv* env() { return jvm().env(); }

jclass receiver() {
  static jclass cls = jvm().defineClass(
      host::ClassDef{"com/obrek/vantae/managedprojects/scci/JavaSCCInterface", {}});
  return cls;
}

std::string providerFolder() {
  const char* dir = std::getenv("SCCTEST_DIR");
  if (dir == nullptr) {
    std::fprintf(stderr, "SCCTEST_DIR is not set; run the program through CTest\n");
    std::exit(3);
  }
  return dir;
}

std::string readFile(const std::string& path) {
  std::string bytes;
  if (std::FILE* in = std::fopen(path.c_str(), "rb")) {
    char chunk[4096];
    std::size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, in)) > 0) bytes.append(chunk, n);
    std::fclose(in);
  }
  return bytes;
}

void writeFile(const std::string& path, const std::string& bytes) {
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) return;
  std::fwrite(bytes.data(), 1, bytes.size(), out);
  std::fclose(out);
}

// The field `key` of the last journal line of `event`.
std::string journalField(const std::string& event, const std::string& key) {
  std::string journal = readFile(providerFolder() + "/journal");
  std::string found;
  std::size_t at = 0;
  while (at < journal.size()) {
    std::size_t end = journal.find('\n', at);
    if (end == std::string::npos) end = journal.size();
    std::string line = journal.substr(at, end - at);
    at = end + 1;
    if (line.compare(0, event.size() + 1, event + "\t") != 0) continue;
    std::size_t field = line.find("\t" + key + "=");
    if (field == std::string::npos) continue;
    std::size_t value = field + key.size() + 2;
    std::size_t stop = line.find('\t', value);
    found = line.substr(value, stop == std::string::npos ? std::string::npos : stop - value);
  }
  return found;
}

// A text as the recording provider journals it.
std::string quoted(const std::string& bytes) {
  std::string out = "\"";
  for (char byte : bytes) {
    auto c = static_cast<unsigned char>(byte);
    if (c < 0x20 || c >= 0x7f) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

std::string repeated(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

std::u16string repeated(const std::u16string& text, int times) {
  std::u16string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// A project object with the four getters and setters, all of them String.
jobject newProject() {
  static jclass cls = [] {
    host::ClassDef project{"revtest/HostProject", {}};
    for (const char* field : {"User", "ProjectName", "LocalPath", "AuxProjPath"}) {
      std::string name = field;
      project.methods[{"get" + name, "()Ljava/lang/String;"}] =
          [name](jobject self, const std::vector<jvalue>&) { return jvm().field(self, name); };
      project.methods[{"set" + name, "(Ljava/lang/String;)V"}] =
          [name](jobject self, const std::vector<jvalue>& args) -> jobject {
        jvm().setField(self, name, args[0].l);
        return nullptr;
      };
    }
    project.methods[{"reGetLocalPath", "()Ljava/lang/String;"}] =
        [](jobject self, const std::vector<jvalue>&) { return jvm().field(self, "LocalPath"); };
    return jvm().defineClass(std::move(project));
  }();
  jobject project = jvm().newObject(cls);
  jvm().setField(project, "User", jvm().string(u"user \u00e9"));
  jvm().setField(project, "ProjectName", jvm().string(u"project"));
  jvm().setField(project, "LocalPath", jvm().string(u"/work/\u00e9t\u00e9"));
  jvm().setField(project, "AuxProjPath", jvm().string(u"aux"));
  return project;
}

}  // namespace

// In vi_VN.CP1258 MB_CUR_MAX is 1, yet ế (U+1EBF) is written as e-circumflex
// and a combining acute: two bytes for one character.  Every text reaches the
// provider whole and terminated, and comes back as the same characters.
TEST_CASE(cp1258_texts_reach_the_provider_whole) {
  writeFile(providerFolder() + "/config", "message.SccCheckout.1=1 \xea\xec t\xea\xf2\n");
  jlong handle = SCC_NATIVE(initialize)(env(), receiver(), jvm().utf8(kRecordingKey));
  REQUIRE(handle != 0);
  // The provider sends its messages through the callback of SccOpenProject.
  REQUIRE(SCC_NATIVE(openProject)(env(), receiver(), handle, newProject()) == 0);
  const std::u16string e = u"\u1ebf";  // ế
  jobjectArray names = jvm().strings({repeated(e, 100), u"abc", std::nullopt, e + u"t\u1ec7"});
  jlong result = SCC_NATIVE(checkout)(env(), receiver(), handle, 4, names, jvm().string(e));
  CHECK_EQ(result, 0);
  CHECK_EQ(journalField("SccCheckout", "names"), "[" + quoted(repeated("\xea\xec", 100)) + "," +
                                                     quoted("abc") + ",null," +
                                                     quoted("\xea\xect\xea\xf2") + "]");
  CHECK_EQ(journalField("SccCheckout", "comment"), quoted("\xea\xec"));

  // A single file name, and a name exactly as long as a guess of one byte a
  // character allows.
  CHECK_EQ(SCC_NATIVE(diff)(env(), receiver(), handle, jvm().string(repeated(e, 3))), 0);
  CHECK_EQ(journalField("SccDiff", "name"), quoted(repeated("\xea\xec", 3)));

  jobjectArray messages = SCC_NATIVE(getErrList)(env(), receiver(), handle);
  REQUIRE(messages != nullptr);
  std::vector<std::optional<std::u16string>> received = jvm().elements(messages);
  REQUIRE(received.size() == 1 && received[0].has_value());
  CHECK_EQ(*received[0], std::u16string(u"1 \u1ebf t\u1ec7"));
}

namespace {

// One native call of the walk: `prepare` runs before each attempt with no
// failure planned, `call` runs with one and tells the failure value
// ("failed") from success ("done") and anything else ("wrong ...").  A call
// that `absorbs` a failure may also succeed: it goes on without what it could
// not store.
struct Walked {
  const char* name;
  bool absorbs;
  std::function<void(jlong)> prepare;
  std::function<std::string(jlong)> call;
};

std::string code(jlong result, jlong success) {
  if (result == success) return "done";
  return result == -15 ? "failed" : "wrong " + std::to_string(result);
}

std::string array(jobject result) { return result != nullptr ? "done" : "failed"; }

// Runs one native as a call whose allocations can be made to fail.
template <typename Call>
auto native(Call call) {
  host::NativeCall scope;
  return call();
}

bool noLeaks() {
#if defined(HOST_LEAK_CHECK)
  return __lsan_do_recoverable_leak_check() == 0;
#else
  return true;
#endif
}

}  // namespace

// Every allocation of a call is made to fail in turn, JNI allocations and
// the bridge's own alike: the call gives its failure value (or, where the
// bridge goes on without what it could not store, its success value), frees
// all it took, lends no characters out, and calls no JNI function with the
// exception pending (the host would abort).  The last attempt, in which no
// allocation fails, succeeds.
TEST_CASE(allocation_failures_free_what_they_took) {
  jlong handle = SCC_NATIVE(initialize)(env(), receiver(), jvm().utf8(kBenchKey));
  REQUIRE(handle != 0);
  jobject project = newProject();
  REQUIRE(SCC_NATIVE(openProject)(env(), receiver(), handle, project) == 0);
  // Names long enough and many enough to outgrow every buffer on the stack,
  // with characters outside ASCII to take the locale's conversion.
  std::vector<std::optional<std::u16string>> elements;
  for (int i = 0; i < 40; ++i) {
    elements.emplace_back(u"src/\u00e9l\u00e8ve-" + std::u16string(300, u'x') + u"-" +
                          std::u16string(1, static_cast<char16_t>(u'a' + i % 26)) + u".c");
  }
  elements.emplace_back(u"\u4e2d\u6587.txt");
  elements.emplace_back(std::nullopt);
  jobjectArray names = jvm().strings(elements);
  auto n = static_cast<jlong>(elements.size());

  jstring benchKey = jvm().utf8(kBenchKey);
  jstring comment = jvm().string(u"fixing \u00e9");
  jstring traceFile = jvm().utf8(providerFolder() + "/trace.log");
  const std::vector<Walked> walk = {
      {"_getProviders", false, nullptr,
       [](jlong) {
         return array(native([] { return SCC_NATIVE(getProviders)(env(), receiver()); }));
       }},
      // A user locale that cannot be recorded leaves the one before; the
      // provider is started all the same.
      {"_initialize", true, nullptr,
       [&](jlong) {
         jlong h = native([&] { return SCC_NATIVE(initialize)(env(), receiver(), benchKey); });
         return std::string(h != 0 ? "done" : "failed");
       }},
      {"_getSCCName", false, nullptr,
       [](jlong h) {
         return array(native([&] { return SCC_NATIVE(getSCCName)(env(), receiver(), h); }));
       }},
      {"_openProject", false, nullptr,
       [&](jlong h) {
         // The setters' strings come last: a failure there leaves the
         // provider's result, with the exception pending for Java.
         jlong result =
             native([&] { return SCC_NATIVE(openProject)(env(), receiver(), h, project); });
         return result == 0 && jvm().exceptionPending() ? std::string("failed") : code(result, 0);
       }},
      {"_checkout", false, nullptr,
       [&](jlong h) {
         return code(
             native([&] { return SCC_NATIVE(checkout)(env(), receiver(), h, n, names, comment); }),
             0);
       }},
      {"_checkout traced", false,
       [&](jlong h) {
         SCC_NATIVE(setTracing)
         (env(), receiver(), h, 4, traceFile);
       },
       [&](jlong h) {
         return code(
             native([&] { return SCC_NATIVE(checkout)(env(), receiver(), h, n, names, comment); }),
             0);
       }},
      {"_queryInfo", false, nullptr,
       [&](jlong h) {
         jintArray statuses =
             native([&] { return SCC_NATIVE(queryInfo)(env(), receiver(), h, n, names); });
         if (statuses != nullptr &&
             jvm().ints(statuses) != std::vector<std::int32_t>(elements.size(), 1))
           return std::string("wrong statuses");
         return array(statuses);
       }},
      {"_history (messages)", true,
       [&](jlong h) {
         SCC_NATIVE(setTracing)
         (env(), receiver(), h, 0, traceFile);
       },
       [&](jlong h) {
         // A message that cannot be stored is dropped; the call goes on.
         std::string outcome =
             code(native([&] { return SCC_NATIVE(history)(env(), receiver(), h, n, names); }), 0);
         SCC_NATIVE(getErrList)(env(), receiver(), h);
         return outcome;
       }},
      {"_getErrList", false,
       [&](jlong h) {
         SCC_NATIVE(history)
         (env(), receiver(), h, n, names);
       },
       [&](jlong h) {
         return array(native([&] { return SCC_NATIVE(getErrList)(env(), receiver(), h); }));
       }},
      // A name the record has no memory for is left out of its list; the
      // provider goes on.
      {"_populateList", true, nullptr,
       [&](jlong h) {
         return code(
             native([&] { return SCC_NATIVE(populateList)(env(), receiver(), h, 0, n, names); }),
             0);
       }},
      {"_getPopulateList", false,
       [&](jlong h) {
         SCC_NATIVE(populateList)
         (env(), receiver(), h, 0, n, names);
       },
       [&](jlong h) {
         return array(native([&] { return SCC_NATIVE(getPopulateList)(env(), receiver(), h, 1); }));
       }},
  };

  for (const Walked& step : walk) {
    int attempts = 0;
    for (int nth = 1;; ++nth) {
      if (step.prepare) step.prepare(handle);
      jvm().failAllocation(nth);
      std::string outcome = step.call(handle);
      bool failed = jvm().allocationsCounted() >= nth;
      jvm().failAllocation(0);
      jvm().clearPending();
      ++attempts;
      std::string where = std::string(step.name) + ", allocation " + std::to_string(nth);
      if (!failed) {
        CHECK_EQ(where + ": " + outcome, where + ": done");
      } else if (outcome != "failed" && !(step.absorbs && outcome == "done")) {
        CHECK_EQ(where + ": " + outcome, where + ": failed");
      }
      CHECK_EQ(jvm().charsOutstanding(), 0);
      if (!noLeaks()) CHECK_EQ(where + ": leaked", where + ": nothing leaked");
      if (!failed) break;
    }
    std::printf("%s: %d attempts\n", step.name, attempts);
    CHECK(attempts > 1);
  }
}

// Ends without the destructors of statics: the records are never freed, and
// once the handle table is gone at exit they would count as leaked.  Every
// attempt of the walk has been checked for leaks already.
int main(int argc, char** argv) { std::_Exit(check::runMain(argc, argv)); }
