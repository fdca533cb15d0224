// revutil.dll and revicons.dll under Wine: file attributes and the
// environment copy through the natives, icons and the version record
// through the resource and version functions of Windows.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/windows/check.h"
#include "tests/windows/jni_host.h"
#include "tests/windows/natives.h"
#include "tests/windows/support.h"

namespace {

// One host JVM serves the whole process and is built on the first call. Its counters therefore
// span test cases: a string still held or an exception left pending by one test shows up in the
// checks of a later one.
host::Jvm& jvm() {
  static host::Jvm instance;
  return instance;
}

JNIEnv* env() { return jvm().env(); }

// Defined once and kept, so every native call passes the same class object.
jclass utilityClass() {
  static jclass cls =
      jvm().defineClass(host::ClassDef{"com/obrek/vantae/managedprojects/Utility", {}});
  return cls;
}

// A 32-bit JVM tries the decorated name first, then the plain one.
template <typename Result, typename... Args>
void resolveAsJvm(HMODULE library, const std::string& method, host::Native<Result, Args...>* out) {
  const std::string cls = "com/obrek/vantae/managedprojects/Utility";
  // The decorated name is built from the argument types in Args, so the member pointer passed as
  // out decides which export is looked for. A wrong type in Utility would search for a wrong name
  // and then bind the plain one.
  std::string decorated = host::exportName<Args...>(cls, method);
  std::string plain = "Java_com_obrek_vantae_managedprojects_Utility_" + method;
  FARPROC found = GetProcAddress(library, decorated.c_str());
  if (found == nullptr) found = GetProcAddress(library, plain.c_str());
  // Ends the whole program instead of failing one check: the caller is in the middle of
  // initialising a static, and the tests call through these pointers without testing them for
  // null.
  if (found == nullptr) {
    std::fprintf(stderr, "native %s not exported\n", plain.c_str());
    std::exit(3);
  }
  *out = reinterpret_cast<host::Native<Result, Args...>>(reinterpret_cast<void*>(found));
}

// The pointers are null only until utility() has filled them. Each type must match the native's
// real signature, because resolveAsJvm casts the export to it unchecked.
struct Utility {
  host::Native<jstring, jstring> getenvNative = nullptr;
  host::Native<jint, jstring, jint> chmodNative = nullptr;
};

std::string library(const char* name) { return support::binDir() + "\\" + name; }

// revutil copies the environment when it is loaded, so the variables the
// tests look for are set first.
Utility& utility() {
  // The lambda runs once, on the first call from whichever test gets there first. Its order
  // matters: four variables, then the load, then RevTest_Late. The library is not freed, since the
  // returned pointers lead into it.
  static Utility natives = [] {
    SetEnvironmentVariableW(L"RevTest_Path", L"C:\\one;C:\\two");
    // An empty string makes a variable with an empty value; a null pointer here would delete the
    // variable instead.
    SetEnvironmentVariableW(L"RevTest_Empty", L"");
    SetEnvironmentVariableW(L"RevTest_Wide", L"caf\u00e9 \u4e00");
    // Begins with the whole of RevTest_Path, so a lookup that compares only the length of the
    // wanted name could return the wrong entry.
    SetEnvironmentVariableW(L"RevTest_Pathology", L"longer name");
    HMODULE module = LoadLibraryA(library("revutil.dll").c_str());
    if (module == nullptr) {
      std::fprintf(stderr, "cannot load revutil.dll (error %lu)\n", GetLastError());
      std::exit(3);
    }
    Utility u;
    resolveAsJvm(module, "getenvNative", &u.getenvNative);
    resolveAsJvm(module, "chmodNative", &u.chmodNative);
    // Set after the load on purpose: a native that read the live environment would find it, one
    // that reads its copy must not.
    SetEnvironmentVariableW(L"RevTest_Late", L"set after loading");
    return u;
  }();
  return natives;
}

// run-wine.sh says whether Wine runs as the Unix root.
bool unixRoot() {
  const char* value = std::getenv("REVTEST_UNIX_ROOT");
  // An unset variable counts as not root, as does a value other than "1".
  return value != nullptr && std::string(value) == "1";
}

std::string attributeNames(DWORD a) {
  // Must come first: the invalid value has every bit set and would otherwise be spelled out as all
  // five names.
  if (a == INVALID_FILE_ATTRIBUTES) return "invalid";
  std::string out;
  const struct {
    DWORD bit;
    const char* name;
  } bits[] = {{FILE_ATTRIBUTE_READONLY, "readonly"},
              {FILE_ATTRIBUTE_HIDDEN, "hidden"},
              {FILE_ATTRIBUTE_SYSTEM, "system"},
              {FILE_ATTRIBUTE_DIRECTORY, "directory"},
              {FILE_ATTRIBUTE_ARCHIVE, "archive"}};
  for (const auto& b : bits) {
    // Names come out in table order, so equal sets give equal text: read-only plus hidden is
    // "readonly|hidden". Bits outside the table are dropped, and a value with none of the five
    // reads as "normal".
    if ((a & b.bit) != 0) out += (out.empty() ? "" : "|") + std::string(b.name);
  }
  return out.empty() ? "normal" : out;
}

}  // namespace

TEST_CASE(libraries_load_alone) {
  // Each DLL copied into an empty folder loads with nothing beside it.
  const std::string alone = support::workDir() + "\\alone";
  // The result is not tested because a folder left by an earlier run will do; the copy below
  // overwrites what is in it.
  CreateDirectoryA(alone.c_str(), nullptr);
  for (const char* dll : {"revbridge.dll", "revutil.dll", "revicons.dll"}) {
    std::string copy = alone + "\\" + dll;
    REQUIRE(CopyFileA(library(dll).c_str(), copy.c_str(), FALSE) != 0);
    // With this flag and a full path, Windows looks for the DLL's own dependencies in the folder
    // of the DLL instead of the folder of the program. A need for a neighbour from the build
    // folder thus shows as a failed load.
    HMODULE module = LoadLibraryExA(copy.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!CHECK(module != nullptr)) std::printf("    %s: error %lu\n", dll, GetLastError());
    if (module != nullptr) CHECK(FreeLibrary(module) != 0);
  }
}

TEST_CASE(revutil_file_attributes) {
  Utility& u = utility();
  const std::string dir = support::workDir();
  const DWORD R = FILE_ATTRIBUTE_READONLY, H = FILE_ATTRIBUTE_HIDDEN, S = FILE_ATTRIBUTE_SYSTEM,
              A = FILE_ATTRIBUTE_ARCHIVE;
  // Wine's files on a Unix file system keep the archive bit whatever is
  // asked, so what the native starts from is the attribute set as read
  // back; it must come out with read-only cleared and all else unchanged.
  const struct {
    const char* name;
    DWORD set;
    jint mode;
  } files[] = {
      {"ro.txt", R, 0x180},
      {"ro-hidden-system-archive.txt", R | H | S | A, 0x180},
      {"hidden-archive.txt", H | A, 0},
      {"writable.txt", A, -1},
      {"ro-archive.txt", R | A, 0},
      {"ro-system.txt", R | S, -1},
  };
  for (const auto& f : files) {
    std::string path = dir + "\\" + f.name;
    support::writeFile(path, "x");
    // The mode passed later differs from row to row (0x180, 0 and -1), but the expected result
    // does not depend on it.
    REQUIRE(SetFileAttributesA(path.c_str(), f.set) != 0);
    DWORD before = GetFileAttributesA(path.c_str());
    // Wine keeps hidden and system in an extended attribute of the Unix
    // file, which only root may write once the file is read-only: for
    // anyone else the native starts from what stuck.
    if (!unixRoot() && (before & f.set) != f.set) {
      std::printf("    %s: only root can set %s on it (got %s); checked from that\n", f.name,
                  attributeNames(f.set).c_str(), attributeNames(before).c_str());
    } else if (!CHECK_EQ(attributeNames(before & f.set), attributeNames(f.set))) {
      continue;
    }
    CHECK_EQ(u.chmodNative(env(), utilityClass(), jvm().utf8(path), f.mode), 0);
    DWORD after = GetFileAttributesA(path.c_str());
    // Worked case: "readonly|hidden|system|archive" before must give "hidden|system|archive"
    // after. A file that was not read-only must come out as it went in.
    if (!CHECK_EQ(attributeNames(after), attributeNames(before & ~R)))
      std::printf("    for %s\n", f.name);
  }
  // A read-only directory becomes writable and stays a directory.
  std::string folder = dir + "\\folder";
  // Unlike the folder of the first test this one must be new, since creating it fails when it
  // exists. The work folder has to be fresh for each run.
  REQUIRE(CreateDirectoryA(folder.c_str(), nullptr) != 0);
  REQUIRE(SetFileAttributesA(folder.c_str(), R | H) != 0);
  CHECK_EQ(u.chmodNative(env(), utilityClass(), jvm().utf8(folder), 0x180), 0);
  CHECK_EQ(attributeNames(GetFileAttributesA(folder.c_str())), std::string("hidden|directory"));
  // Nothing there.
  for (const std::string& missing :
       {dir + "\\missing.txt", dir + "\\no\\such\\folder\\file", std::string("")}) {
    // A missing file, a missing parent folder and an empty path are all reported by the return
    // value; the check at the end makes sure that no Java exception is raised for them.
    CHECK_EQ(u.chmodNative(env(), utilityClass(), jvm().utf8(missing), 0x180), -1);
  }
  // Read after the failing calls too, so the native's error paths are held to the same count as
  // its successes.
  CHECK_EQ(jvm().charsOutstanding(), 0);
  CHECK(!jvm().exceptionPending());
}

TEST_CASE(revutil_environment_copy) {
  Utility& u = utility();
  const struct {
    std::u16string name;
    const char16_t* value;  // null: not found
  } rows[] = {
      {u"RevTest_Path", u"C:\\one;C:\\two"},
      {u"REVTEST_PATH", u"C:\\one;C:\\two"},  // letter case does not count
      {u"revtest_path", u"C:\\one;C:\\two"},
      {u"RevTest_Pat", nullptr},  // a prefix of a name finds nothing
      {u"RevTest_Pathology", u"longer name"},
      {u"RevTest_Empty", u""},
      {u"RevTest_Wide", u"caf\u00e9 \u4e00"},
      {u"RevTest_Late", nullptr},  // set after the library was loaded
      {u"", nullptr},
      {u"RevTest_Missing", nullptr},
  };
  for (const auto& row : rows) {
    jstring value = u.getenvNative(env(), utilityClass(), jvm().string(row.name));
    // The && chain stops at a null value, so text() is not called on one. A variable with an empty
    // value must come back as an empty string, distinct from null for one that is not found.
    bool ok = row.value == nullptr ? CHECK(value == nullptr)
                                   : CHECK(value != nullptr) &&
                                         CHECK_EQ(jvm().text(value), std::u16string(row.value));
    if (!ok) std::printf("    for %s\n", check::show(row.name).c_str());
  }
  CHECK(u.getenvNative(env(), utilityClass(), nullptr) == nullptr);
  CHECK(!jvm().exceptionPending());
}

// --- revicons ---------------------------------------------------------------

namespace {

// Works out as (1 << 10) | 9 = 1033, or 0x0409, the same language the version record names below.
const WORD kUsEnglish = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);

HMODULE icons() {
  static HMODULE module = LoadLibraryA(library("revicons.dll").c_str());
  // A failed load leaves the static null for good, so this check fails in each caller and not just
  // in the first.
  REQUIRE(module != nullptr);
  return module;
}

// The bytes of a resource in language 1033, or empty.
std::vector<unsigned char> resource(LPCSTR type, int id) {
  HRSRC found = FindResourceExA(icons(), type, MAKEINTRESOURCEA(id), kUsEnglish);
  if (found == nullptr) return {};
  HGLOBAL loaded = LoadResource(icons(), found);
  // The locked pointer leads into the loaded module and needs no release; the bytes are copied so
  // that callers hold a vector of their own.
  auto* bytes = static_cast<const unsigned char*>(LockResource(loaded));
  if (bytes == nullptr) return {};
  return std::vector<unsigned char>(bytes, bytes + SizeofResource(icons(), found));
}

}  // namespace

TEST_CASE(revicons_groups_and_images) {
  CHECK_EQ(GetSystemMetrics(SM_CXICON) > 0, true);
  for (int group = 1; group <= 16; ++group) {
    // Groups 2 to 9, 15 and 16 must be absent, so an icon added under one of those numbers fails
    // here until the test is changed.
    bool present = group == 1 || (group >= 10 && group <= 14);
    if (!CHECK_EQ(!resource(RT_GROUP_ICON, group).empty(), present))
      std::printf("    group %d\n", group);
  }
  const struct {
    int group;
    int size;
    int image;  // the RT_ICON the directory picks
    DWORD imageBytes;
  } rows[] = {
      {1, 16, 1, 296},   {1, 32, 2, 744},   {10, 16, 3, 1384}, {11, 16, 4, 1384},
      {12, 16, 5, 1384}, {13, 16, 6, 1384}, {14, 16, 7, 1384},
  };
  for (const auto& row : rows) {
    std::vector<unsigned char> directory = resource(RT_GROUP_ICON, row.group);
    REQUIRE(!directory.empty());
    // TRUE asks for an icon and not a cursor. The directory of group 1 must lead to image 1 for
    // size 16 and to image 2 for size 32.
    int id =
        LookupIconIdFromDirectoryEx(directory.data(), TRUE, row.size, row.size, LR_DEFAULTCOLOR);
    if (!CHECK_EQ(id, row.image)) std::printf("    group %d at %d\n", row.group, row.size);
    std::vector<unsigned char> image = resource(RT_ICON, id);
    CHECK_EQ(static_cast<DWORD>(image.size()), row.imageBytes);
    if (image.empty()) continue;
    // 0x00030000 is the icon format version this function expects.
    HICON icon = CreateIconFromResourceEx(image.data(), static_cast<DWORD>(image.size()), TRUE,
                                          0x00030000, row.size, row.size, LR_DEFAULTCOLOR);
    if (!CHECK(icon != nullptr)) continue;
    ICONINFO info{};
    // GetIconInfo makes new bitmaps for the colour and the mask, which the caller owns. They are
    // deleted separately, because DestroyIcon frees only the icon.
    REQUIRE(GetIconInfo(icon, &info) != 0);
    BITMAP colour{};
    CHECK(info.hbmColor != nullptr && GetObjectA(info.hbmColor, sizeof colour, &colour) != 0);
    CHECK_EQ(colour.bmWidth, row.size);
    CHECK_EQ(colour.bmHeight, row.size);
    if (info.hbmColor != nullptr) DeleteObject(info.hbmColor);
    if (info.hbmMask != nullptr) DeleteObject(info.hbmMask);
    DestroyIcon(icon);
  }
  // The seven rows above use images 1 to 7 once each; image 8 must not exist, so an image that no
  // group refers to is noticed.
  for (int image = 1; image <= 7; ++image) CHECK(!resource(RT_ICON, image).empty());
  CHECK(resource(RT_ICON, 8).empty());
}

TEST_CASE(revicons_version_record) {
  std::string path = library("revicons.dll");
  DWORD ignored = 0;
  DWORD size = GetFileVersionInfoSizeA(path.c_str(), &ignored);
  REQUIRE(size > 0);
  std::vector<unsigned char> data(size);
  REQUIRE(GetFileVersionInfoA(path.c_str(), 0, size, data.data()) != 0);
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  // The pointer returned leads into data, as do those of the later queries, so the vector must
  // outlive them and must not be resized.
  REQUIRE(VerQueryValueA(data.data(), "\\", reinterpret_cast<void**>(&fixed), &length) != 0);
  REQUIRE(length >= sizeof(VS_FIXEDFILEINFO));
  CHECK_EQ(fixed->dwSignature, 0xFEEF04BDu);
  // The high word is the major and the low word the minor number: 0x00040000 is 4.0, and with the
  // zero low half the full version is 4.0.0.0.
  CHECK_EQ(fixed->dwFileVersionMS, 0x00040000u);
  CHECK_EQ(fixed->dwFileVersionLS, 0u);
  CHECK_EQ(fixed->dwProductVersionMS, 0x00040000u);
  CHECK_EQ(fixed->dwProductVersionLS, 0u);
  CHECK_EQ(fixed->dwFileOS, 0x00010004u);
  CHECK_EQ(fixed->dwFileType, 1u);

  const struct {
    const char* key;
    const char* value;  // null: absent
  } strings[] = {
      {"FileVersion", "R4.0"},
      {"ProductVersion", "R4.0"},
      {"InternalName", ""},
      {"OriginalFilename", "revicons.dll"},
      {"FileDescription", "SCCI Resources"},
      {"ProductName", "Sorvella Development Environments"},
      {"Comments", nullptr},
  };
  for (const auto& s : strings) {
    char* text = nullptr;
    UINT chars = 0;
    // The block name is the language and the code page in hexadecimal, 0409 and 04b0. It must
    // agree with the two Translation words checked at the end.
    std::string query = std::string("\\StringFileInfo\\040904b0\\") + s.key;
    BOOL found =
        VerQueryValueA(data.data(), query.c_str(), reinterpret_cast<void**>(&text), &chars);
    // An expected empty value, as for InternalName, means the string must be there and be empty;
    // null, as for Comments, means the query itself must fail.
    bool ok = s.value == nullptr
                  ? CHECK(found == 0)
                  : CHECK(found != 0) && CHECK_EQ(std::string(text != nullptr ? text : "<null>"),
                                                  std::string(s.value));
    if (!ok) std::printf("    for %s\n", s.key);
  }
  WORD* translation = nullptr;
  REQUIRE(VerQueryValueA(data.data(), "\\VarFileInfo\\Translation",
                         reinterpret_cast<void**>(&translation), &length) != 0);
  // Four bytes are one pair of words; without them translation[1] would be read past the value.
  REQUIRE(length >= 4);
  CHECK_EQ(translation[0], 0x0409);
  CHECK_EQ(translation[1], 0x04B0);
}

int main(int argc, char** argv) { return check::runMain(argc, argv); }
