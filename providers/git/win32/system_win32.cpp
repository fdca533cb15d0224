// revgit's operating-system services on Win32: CreateProcessW with a quoted
// command line and no console window, both pipes read at once (one of them
// on a thread of its own), and the ANSI code page for the locale's text.
#include <windows.h>

#include <cstdint>
#include <cstdio>

#include "providers/git/command_line.h"
#include "providers/git/system.h"

namespace revgit {
namespace {

// Starts a program with captured output and supplies the path, file and text helpers, converting
// between UTF-8 and UTF-16 around the wide Windows calls. widen and narrow carry nearly all of
// these conversions, and an empty result from them can mean failure as well as empty input.
// runProcess creates the pipes, restricts which handles the child inherits, starts it, closes its
// own write ends, reads both outputs and then waits for the exit code. Handle objects close what
// was opened on each return path.
std::u16string widen(const std::string& utf8, UINT codePage = CP_UTF8, DWORD flags = 0) {
  if (utf8.empty()) return std::u16string();
  int size =
      MultiByteToWideChar(codePage, flags, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  if (size <= 0) return std::u16string();
  std::u16string wide(static_cast<std::size_t>(size), u'\0');
  MultiByteToWideChar(codePage, flags, utf8.data(), static_cast<int>(utf8.size()),
                      reinterpret_cast<wchar_t*>(&wide[0]), size);
  return wide;
}

// The first call measures and the second one fills. Lengths are passed explicitly, so no
// terminator is counted and embedded zeros survive.
std::string narrow(const std::u16string& wide, UINT codePage = CP_UTF8) {
  if (wide.empty()) return std::string();
  const wchar_t* units = reinterpret_cast<const wchar_t*>(wide.data());
  int length = static_cast<int>(wide.size());
  // Windows rejects this flag and a fallback character for UTF-8. For other code pages they make
  // an unsupported character a '?' instead of a similar-looking letter.
  DWORD flags = codePage == CP_UTF8 ? 0 : WC_NO_BEST_FIT_CHARS;
  const char* fallback = codePage == CP_UTF8 ? nullptr : "?";
  int size = WideCharToMultiByte(codePage, flags, units, length, nullptr, 0, fallback, nullptr);
  if (size <= 0) return std::string();
  std::string text(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(codePage, flags, units, length, &text[0], size, fallback, nullptr);
  return text;
}

// The pointer is valid only as long as the string. In calls such as wide(widen(path)) the
// temporary lives until the end of the full expression, which covers the system call.
const wchar_t* wide(const std::u16string& text) {
  return reinterpret_cast<const wchar_t*>(text.c_str());
}

struct Handle {
  HANDLE handle = nullptr;
  ~Handle() { reset(); }
  void reset() {
    // Windows has two values for no handle: CreateFileW fails with INVALID_HANDLE_VALUE,
    // CreatePipe and CreateThread leave or return null.
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    handle = nullptr;
  }
};

// Borrows both the pipe and the string, so the owner must keep them alive until the reading thread
// has ended.
struct PipeReader {
  HANDLE pipe;
  std::string* sink;
};

DWORD WINAPI readPipe(LPVOID parameter) {
  auto* reader = static_cast<PipeReader*>(parameter);
  char buffer[65536];
  DWORD got = 0;
  // ReadFile fails once all write ends are closed and the pipe is empty, which is the normal end
  // of the output.
  while (ReadFile(reader->pipe, buffer, sizeof buffer, &got, nullptr) && got > 0) {
    reader->sink->append(buffer, got);
  }
  return 0;
}

// Compares ordinally, without the rules of a language, which suits both variable names and file
// paths.
bool sameNameIgnoringCase(const std::u16string& a, const std::u16string& b) {
  return CompareStringOrdinal(wide(a), static_cast<int>(a.size()), wide(b),
                              static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

// The process's environment block with `changes` applied.
std::u16string environmentBlock(const Environment& changes) {
  std::vector<std::u16string> entries;
  wchar_t* strings = GetEnvironmentStringsW();
  for (const wchar_t* entry = strings; entry != nullptr && *entry != L'\0';
       entry += wcslen(entry) + 1) {
    // Copies the entry, so the system's block can be freed before the new one is put together.
    std::u16string text(reinterpret_cast<const char16_t*>(entry));
    // Names start after a leading '=' (the per-drive folders).
    std::size_t equals = text.find(u'=', 1);
    // For an entry such as =C:=C:\work the search from index 1 gives the name =C: and not an empty
    // one.
    std::u16string name = text.substr(0, equals);
    bool replaced = false;
    for (const auto& change : changes) {
      if (sameNameIgnoringCase(name, widen(change.first))) replaced = true;
    }
    if (!replaced) entries.push_back(text);
  }
  if (strings != nullptr) FreeEnvironmentStringsW(strings);
  for (const auto& change : changes) {
    if (!change.second.empty()) entries.push_back(widen(change.first + "=" + change.second));
  }
  // Each entry ends in a zero and the block in one more, so A=1 and B=2 become A=1\0B=2\0\0.
  std::u16string block;
  for (const std::u16string& entry : entries) {
    block += entry;
    block.push_back(u'\0');
  }
  block.push_back(u'\0');
  return block;
}

// A colon counts too, so that a name with a drive letter is treated as a path rather than looked
// up.
bool hasSeparator(const std::string& path) {
  return path.find_first_of("\\/:") != std::string::npos;
}

}  // namespace

ProcessResult runProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::string& folder, const Environment& changes) {
  ProcessResult result;
  SECURITY_ATTRIBUTES inherit = {sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  Handle outRead, outWrite, errRead, errWrite, input;
  if (!CreatePipe(&outRead.handle, &outWrite.handle, &inherit, 0) ||
      !CreatePipe(&errRead.handle, &errWrite.handle, &inherit, 0)) {
    result.error = "no pipe (error " + std::to_string(GetLastError()) + ")";
    return result;
  }
  // The read ends stay with this process. If the child held a copy of one, its writes would not
  // fail after this side had closed.
  SetHandleInformation(outRead.handle, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(errRead.handle, HANDLE_FLAG_INHERIT, 0);
  input.handle = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                             OPEN_EXISTING, 0, nullptr);

  std::vector<std::u16string> argv = {widen(program)};
  for (const std::string& arg : args) argv.push_back(widen(arg));
  std::u16string line = commandLine(argv);
  // A path is given to CreateProcessW as the exact file to run. For a bare name the application
  // stays empty, and Windows searches for the first word of the command line.
  std::u16string application = hasSeparator(program) ? widen(program) : std::u16string();
  std::u16string environment = environmentBlock(changes);
  std::u16string directory = widen(folder);

  // Only the three standard handles go to git, whatever other threads of
  // this process are creating meanwhile.
  HANDLE inherited[3] = {input.handle, outWrite.handle, errWrite.handle};
  SIZE_T size = 0;
  // This call is expected to fail; it only reports how many bytes the list needs.
  InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  std::vector<char> attributes(size);
  auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributes.data());
  // The list refers to the inherited array rather than copying it, so both that array and the
  // buffer must last until the list is deleted. If any step fails, the process is started without
  // the list.
  bool listed = size > 0 && InitializeProcThreadAttributeList(list, 1, 0, &size) &&
                UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited,
                                          sizeof inherited, nullptr, nullptr);

  STARTUPINFOEXW startup = {};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = input.handle;
  startup.StartupInfo.hStdOutput = outWrite.handle;
  startup.StartupInfo.hStdError = errWrite.handle;
  DWORD flags = CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT;
  if (listed) {
    startup.lpAttributeList = list;
    flags |= EXTENDED_STARTUPINFO_PRESENT;
  }
  PROCESS_INFORMATION process = {};
  // CreateProcessW may write into its command line, so it gets a buffer of its own.
  std::u16string mutableLine = line;
  BOOL created =
      CreateProcessW(application.empty() ? nullptr : wide(application),
                     reinterpret_cast<wchar_t*>(&mutableLine[0]), nullptr, nullptr, TRUE, flags,
                     &environment[0], wide(directory), &startup.StartupInfo, &process);
  // Saved at once, because the cleanup calls that follow can overwrite the thread's last error.
  DWORD error = GetLastError();
  if (listed) DeleteProcThreadAttributeList(list);
  // With a write end still open here, the pipes would never end and the reads below would not
  // return.
  outWrite.reset();
  errWrite.reset();
  input.reset();
  if (!created) {
    result.error = program + ": cannot be started (error " + std::to_string(error) + ")";
    return result;
  }
  Handle processHandle{process.hProcess}, threadHandle{process.hThread};
  // Error output goes to a second thread while this one reads standard output, so the child can
  // fill either pipe without blocking on the other.
  PipeReader errReader = {errRead.handle, &result.err};
  Handle errThread{CreateThread(nullptr, 0, readPipe, &errReader, 0, nullptr)};
  PipeReader outReader = {outRead.handle, &result.out};
  readPipe(&outReader);
  if (errThread.handle != nullptr) {
    // The thread appends to result.err through a reader on this stack, so the function must not
    // return before it is done.
    WaitForSingleObject(errThread.handle, INFINITE);
  } else {
    readPipe(&errReader);
  }
  // A child can close its outputs before it exits, and until it has exited the code would read as
  // STILL_ACTIVE.
  WaitForSingleObject(processHandle.handle, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(processHandle.handle, &code);
  result.started = true;
  // Large codes turn negative: 0xC0000005 becomes -1073741819, which still differs from zero.
  result.exitCode = static_cast<int>(code);
  return result;
}

bool isDirectory(const std::string& path) {
  DWORD attributes = GetFileAttributesW(wide(widen(path)));
  // The invalid value has all bits set, the directory bit included, so it must be excluded first.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool isFile(const std::string& path) {
  DWORD attributes = GetFileAttributesW(wide(widen(path)));
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool makeWritable(const std::string& path) {
  std::u16string name = widen(path);
  DWORD attributes = GetFileAttributesW(wide(name));
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;
  if ((attributes & FILE_ATTRIBUTE_READONLY) == 0) return true;
  // Clears just the read-only bit and writes the other attributes back as they were.
  return SetFileAttributesW(wide(name), attributes & ~DWORD{FILE_ATTRIBUTE_READONLY}) != 0;
}

// Completes the path from the current folder and resolves dots without needing the file to exist.
// The measured size includes the terminator and the second result does not, hence the resize.
// Trailing slashes go, except in a root such as C:/, which is three characters long.
std::string canonicalPath(const std::string& path) {
  std::u16string name = widen(path);
  DWORD size = GetFullPathNameW(wide(name), 0, nullptr, nullptr);
  if (size == 0) return path;
  std::u16string full(size, u'\0');
  DWORD length = GetFullPathNameW(wide(name), size, reinterpret_cast<wchar_t*>(&full[0]), nullptr);
  full.resize(length);
  std::string result = narrow(full);
  for (char& c : result) {
    if (c == '\\') c = '/';
  }
  while (result.size() > 3 && result.back() == '/') result.pop_back();
  return result;
}

bool relativePath(const std::string& top, const std::string& path, std::string* relative) {
  std::u16string wideTop = widen(top), widePath = widen(path);
  if (sameNameIgnoringCase(wideTop, widePath)) {
    relative->clear();
    return true;
  }
  // A root such as C:/ already ends in a slash. For C:/work the prefix is C:/work/, so
  // C:/Work/Src/a.c gives Src/a.c in the spelling of the path, while C:/workshop/a.c does not
  // match.
  std::u16string prefix = wideTop.empty() || wideTop.back() == u'/' ? wideTop : wideTop + u"/";
  if (widePath.size() <= prefix.size() ||
      !sameNameIgnoringCase(prefix, widePath.substr(0, prefix.size()))) {
    return false;
  }
  *relative = narrow(widePath.substr(prefix.size()));
  return true;
}

std::string pathKey(const std::string& relative) {
  std::u16string units = widen(relative);
  if (!units.empty()) {
    // Lowers the letters in place, so Src/A.c and src/a.c give one key. Use it for comparing, not
    // for showing or opening a file.
    CharLowerBuffW(reinterpret_cast<wchar_t*>(&units[0]), static_cast<DWORD>(units.size()));
  }
  return narrow(units);
}

std::string nativePath(const std::string& path) {
  std::string result = path;
  for (char& c : result) {
    if (c == '/') c = '\\';
  }
  return result;
}

std::FILE* openFile(const std::string& path, const char* mode) {
  return _wfopen(wide(widen(path)), wide(widen(mode)));
}

bool moveFile(const std::string& from, const std::string& to) {
  // Without the replace flag an existing target would make the move fail. Copying is not allowed,
  // so a move to another volume fails.
  return MoveFileExW(wide(widen(from)), wide(widen(to)), MOVEFILE_REPLACE_EXISTING) != 0;
}

bool removeFile(const std::string& path) {
  // A file that is already missing counts as removed.
  return DeleteFileW(wide(widen(path))) || GetLastError() == ERROR_FILE_NOT_FOUND;
}

std::string uniqueFileName(const std::string& folder, const std::string& stem, const void* token) {
  return folder + "/" + stem + "." + std::to_string(GetCurrentProcessId()) + "." +
         std::to_string(reinterpret_cast<std::uintptr_t>(token));
}

// The ANSI code page is chosen by constant in each conversion, so there is nothing to keep. The
// type is still needed for the pointer member to be created and destroyed.
struct LocalEncoding::State {};

LocalEncoding::LocalEncoding() : state_(new State) {}
LocalEncoding::~LocalEncoding() = default;

bool LocalEncoding::toUtf8(const char* text, std::string* utf8) const {
  std::string local = text;
  std::u16string units = widen(local, CP_ACP, MB_ERR_INVALID_CHARS);
  // An empty result from non-empty text means that widen refused an invalid sequence. Empty text
  // is valid and passes. On failure utf8 is left as it was.
  if (units.empty() && !local.empty()) return false;
  *utf8 = narrow(units);
  return true;
}

std::string LocalEncoding::fromUtf8(const std::string& utf8) const {
  // Goes through UTF-16, since Windows converts between code pages only by way of wide characters.
  return narrow(widen(utf8), CP_ACP);
}

bool LocalEncoding::pathToGit(const char* name, std::string* path) const {
  // Names follow the same rule as texts, so a name that is invalid in the code page is refused.
  return toUtf8(name, path);
}

std::string LocalEncoding::pathFromGit(const std::string& path) const { return fromUtf8(path); }

// Converts without the strict flag of toUtf8, because this function has no way to report an
// invalid byte.
std::string registryTextToUtf8(const std::string& text) { return narrow(widen(text, CP_ACP)); }

}  // namespace revgit
