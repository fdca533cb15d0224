// SPDX-License-Identifier: Apache-2.0
#include "providers/common/comment.h"

namespace providers {

Comment commentToUtf8(const platform::LocalEncoding& encoding, const char* comment,
                      std::string* utf8) {
  utf8->clear();
  if (comment == nullptr) return Comment::blank;
  // Converted before the blank test, so a comment that cannot be converted is reported as noText,
  // never as blank.
  if (!encoding.toUtf8(comment, utf8)) return Comment::noText;
  // An empty string ends here too, since nothing is found in it.
  if (utf8->find_first_not_of(" \t\r\n") == std::string::npos) return Comment::blank;
  return Comment::text;
}

const char* commentProblem(Comment comment) {
  switch (comment) {
    case Comment::noText:
      return "the comment is no text in the locale's encoding";
    case Comment::blank:
      return "a commit needs a comment";
    // Text is no problem and gets the empty sentence below.
    case Comment::text:
      break;
  }
  return "";
}

}  // namespace providers
