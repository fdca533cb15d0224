// UTF-16 and UTF-8, for the POSIX side of revutil.
#ifndef REVUTIL_POSIX_UTF8_H
#define REVUTIL_POSIX_UTF8_H

#include <optional>
#include <string>

namespace revutil {

// UTF-8 of a UTF-16 text.  A surrogate without its partner has no UTF-8
// form: nothing.
std::optional<std::string> toUtf8(const std::u16string& text);

// UTF-16 of UTF-8 bytes.  Each byte that does not begin a well-formed
// sequence (stray continuation bytes, overlong forms, encoded surrogates,
// values above U+10FFFF, sequences cut short) gives one U+FFFD.
std::u16string fromUtf8(const std::string& bytes);

}  // namespace revutil

#endif
