// SPDX-License-Identifier: Apache-2.0
// A caller's comment (check-in, add, remove) as UTF-8 for the program.
#pragma once

#include <string>

#include "platform/local_text.h"

namespace providers {

enum class Comment {
  text,    // *utf8 holds it
  noText,  // not text in the locale's encoding
  blank,   // missing, or only blanks and line ends
};

// The comment converted from the locale's encoding.  Line ends are kept as
// given; a program that needs a message gets none from a blank comment.
Comment commentToUtf8(const platform::LocalEncoding& encoding, const char* comment,
                      std::string* utf8);

// The sentence a provider says for a comment that is not `text`.
const char* commentProblem(Comment comment);

}  // namespace providers
