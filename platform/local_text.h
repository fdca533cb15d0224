// SPDX-License-Identifier: Apache-2.0
// The multibyte encoding of the user's default locale, for providers whose
// texts (comments, messages) cross to a program as UTF-8.
#pragma once

#include <memory>
#include <string>

namespace platform {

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
  // A file name as programs and the file system take it, and back.  POSIX:
  // the bytes as they are (file names there are the locale's bytes, and git
  // keeps bytes); Win32: UTF-8, which the wide file functions take.
  bool pathToUtf8(const char* name, std::string* path) const;
  std::string pathFromUtf8(const std::string& path) const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Registry text as UTF-8 (Win32: from the ANSI code page).
std::string registryTextToUtf8(const std::string& text);

}  // namespace platform
