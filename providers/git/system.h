// What revgit needs of the operating system: starting git, a few file
// operations and the conversion between the locale's multibyte text and
// UTF-8.  posix/ and win32/ each implement it; paths are UTF-8 throughout.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace revgit {

struct ProcessResult {
  bool started = false;  // false: the program could not be run; `error` says why
  int exitCode = -1;     // the exit status, or 128 + signal number
  std::string out;       // everything written to standard output
  std::string err;       // everything written to standard error
  std::string error;
  bool noFolder = false;  // the folder to run in does not exist
};

using Environment = std::vector<std::pair<std::string, std::string>>;

// Runs `program` (a path, or a bare name looked up in PATH) with `args`
// (argv[1..]) in `folder`, with the process environment changed by
// `changes` (an empty value removes the variable), standard input empty, and both outputs read to
// their ends.
ProcessResult runProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::string& folder, const Environment& changes);

bool isDirectory(const std::string& path);
bool isFile(const std::string& path);
// Gives the owner write permission (Win32: clears the read-only attribute).
bool makeWritable(const std::string& path);
// An absolute path with '/' separators and, where the path exists, with
// symbolic links resolved, so that it compares with what git prints.
std::string canonicalPath(const std::string& path);
// Whether `path` (canonical) lies in the folder `top` (canonical), and its
// path relative to `top` with '/' separators.
bool relativePath(const std::string& top, const std::string& path, std::string* relative);
// A relative path as a key that compares the way the file system compares
// names (Win32: without regard to letter case).
std::string pathKey(const std::string& relative);
// The platform's spelling of a canonical path (Win32: backslashes).
std::string nativePath(const std::string& path);

// std::fopen of a UTF-8 path (Win32: through the wide name).
std::FILE* openFile(const std::string& path, const char* mode);
// Moves the file `from` over `to`, replacing it.
bool moveFile(const std::string& from, const std::string& to);
bool removeFile(const std::string& path);
// files.cpp, over the three above.
bool readFile(const std::string& path, std::string* content);
// Writes a new file and moves it over `path`, so readers see either the
// old or the new content.
bool replaceFile(const std::string& path, const std::string& content);
// A file name of `folder` for scratch files: the process and `token` (an
// address of the caller's, a different one for every concurrent caller)
// make it one no other caller gets.
std::string uniqueFileName(const std::string& folder, const std::string& stem, const void* token);

// The multibyte encoding of the user's default locale: texts (comments,
// messages) cross to git as UTF-8.
class LocalEncoding {
 public:
  LocalEncoding();
  ~LocalEncoding();
  LocalEncoding(const LocalEncoding&) = delete;
  LocalEncoding& operator=(const LocalEncoding&) = delete;
  // False for a sequence that is no text in the encoding.
  bool toUtf8(const char* text, std::string* utf8) const;
  // Characters the encoding cannot hold become '?'.
  std::string fromUtf8(const std::string& utf8) const;
  // A file name as git and the file system take it, and back.  POSIX: the
  // bytes as they are (file names there are the locale's bytes, and git
  // keeps bytes); Win32: UTF-8, which git for Windows and the wide file
  // functions take.
  bool pathToGit(const char* name, std::string* path) const;
  std::string pathFromGit(const std::string& path) const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Registry text as UTF-8 (Win32: from the ANSI code page).
std::string registryTextToUtf8(const std::string& text);

}  // namespace revgit
