// SPDX-License-Identifier: Apache-2.0
// The host side of revutil: the environment copy and file permissions.
//
// Text crosses this interface as UTF-16, exactly the code units of the Java
// string.  Each host carries it on in its own native form: Windows uses the
// wide-character environment block and file functions, POSIX converts to
// and from UTF-8.  ASCII text is the same in every form.
#ifndef REVUTIL_HOST_H
#define REVUTIL_HOST_H

#include <optional>
#include <string>

namespace revutil {

// The value of the variable `name` in the copy of the environment taken when
// the library was loaded, or nothing (the search: findVariable of
// environment.h).
std::optional<std::u16string> environmentValue(const std::u16string& name);

// Makes the file or directory at `path` writable and keeps every other
// attribute (Windows) or mode bit (POSIX) as it is.  False when the path
// cannot be read or changed.
bool makeWritable(const std::u16string& path);

}  // namespace revutil

#endif
