// SPDX-License-Identifier: Apache-2.0
// Loads the DLLs of an unpacked Windows archive from its bin folder, each
// with nothing but that folder to find its imports in, and reads the
// version record that the archive's revicons.dll carries.
// usage: zip_check.exe BIN_FOLDER VERSION   (VERSION: major.minor.patch)
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

int failures = 0;

// Records a failure and carries on, so one run can report several; steps that depend on a passed
// check need their own guard, as after a failed load.
void check(bool ok, const std::string& what) {
  std::printf("%s %s\n", ok ? "ok  " : "FAIL", what.c_str());
  if (!ok) ++failures;
}

#if defined(_WIN64)
const char* const kInitialize =
    "Java_com_obrek_vantae_managedprojects_scci_JavaSCCInterface__1initialize";
#else
// 32-bit stdcall decoration: a leading underscore, and @12 for three 4-byte arguments.
const char* const kInitialize =
    "_Java_com_obrek_vantae_managedprojects_scci_JavaSCCInterface__1initialize@12";
#endif
const char* const kGetenv = "Java_com_obrek_vantae_managedprojects_Utility_getenvNative";

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::printf("usage: zip_check.exe BIN_FOLDER VERSION\n");
    return 2;
  }
  const std::string bin = argv[1];
  unsigned major = 0, minor = 0, patch = 0;
  // Parsing stops after the third number, so 2.5.7 and 2.5.7-x both pass, while 2.5 ends with the
  // usage status 2.
  if (std::sscanf(argv[2], "%u.%u.%u", &major, &minor, &patch) != 3) return 2;

  const struct {
    const char* dll;
    const char* entry;
  } dlls[] = {{"revbridge.dll", kInitialize},
              {"revutil.dll", kGetenv},
              {"revgit.dll", "SccInitialize"},
              {"revicons.dll", nullptr}};
  for (const auto& d : dlls) {
    const std::string path = bin + "\\" + d.dll;
    // The flag starts the search for imports in the DLL's own folder instead of this program's.
    // Windows defines it for absolute paths only, so BIN_FOLDER must be absolute.
    HMODULE module = LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    check(module != nullptr, std::string(d.dll) + " loads from " + bin +
                                 (module ? "" : ", error " + std::to_string(GetLastError())));
    if (!module) continue;
    char loaded[MAX_PATH] = "";
    GetModuleFileNameA(module, loaded, MAX_PATH);
    // Compares the path text without regard to case, so BIN_FOLDER has to be spelled the way
    // Windows reports it.
    check(lstrcmpiA(loaded, path.c_str()) == 0, std::string(d.dll) + " is " + loaded);
    if (d.entry) {
      check(GetProcAddress(module, d.entry) != nullptr, std::string(d.dll) + " exports " + d.entry);
    } else {
      // Type 14 is RT_GROUP_ICON. A null entry selects this lookup in place of an export.
      check(FindResourceExA(module, MAKEINTRESOURCEA(14), MAKEINTRESOURCEA(1),
                            MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US)) != nullptr,
            std::string(d.dll) + " has icon group 1");
    }
    // Unloaded before the next round, so that a copy still in memory does not satisfy the next
    // DLL's imports.
    check(FreeLibrary(module) != 0, std::string(d.dll) + " unloads");
  }

  // The version record: the numbers and the "R<major>.<minor>" texts.
  const std::string icons = bin + "\\revicons.dll";
  DWORD ignored = 0;
  DWORD size = GetFileVersionInfoSizeA(icons.c_str(), &ignored);
  check(size > 0, "revicons.dll has a version record");
  if (size > 0) {
    std::string data(size, '\0');
    GetFileVersionInfoA(icons.c_str(), 0, size, &data[0]);
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    if (VerQueryValueA(&data[0], "\\", reinterpret_cast<void**>(&fixed), &length) && fixed) {
      // Two 16-bit parts share each DWORD: 2.5.7 gives ms 0x00020005 and ls 0x00070000, whose low
      // half is the fourth part, 0.
      const DWORD ms = (major << 16) | minor, ls = patch << 16;
      check(fixed->dwFileVersionMS == ms && fixed->dwFileVersionLS == ls,
            "file version " + std::string(argv[2]) + ".0");
      check(fixed->dwProductVersionMS == ms && fixed->dwProductVersionLS == ls,
            "product version " + std::string(argv[2]) + ".0");
    } else {
      check(false, "the fixed part of the version record");
    }
    const std::string text = "R" + std::to_string(major) + "." + std::to_string(minor);
    for (const char* key : {"FileVersion", "ProductVersion"}) {
      char* value = nullptr;
      // 040904b0 names the string table: language 0409, US English, and code page 04b0, which is
      // 1200, Unicode.
      std::string query = std::string("\\StringFileInfo\\040904b0\\") + key;
      // On success value points into data, so it is not freed and must not outlive that buffer.
      bool found =
          VerQueryValueA(&data[0], query.c_str(), reinterpret_cast<void**>(&value), &length) &&
          value;
      check(found && text == value,
            std::string(key) + " is " + text + (found ? std::string(", read ") + value : ""));
    }
  }
  std::printf("%d failed\n", failures);
  return failures == 0 ? 0 : 1;
}
