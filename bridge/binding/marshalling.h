// SPDX-License-Identifier: Apache-2.0
// Java strings and string arrays to and from the bridge's multibyte encoding.
#pragma once

#include <jni.h>

#include <cstdint>
#include <type_traits>

#include "platform/locale.h"

static_assert(std::is_same<jchar, std::uint16_t>::value, "a jchar is a UTF-16 unit");

// What the conversions of one call share: the bridge's locale, held from the
// first text that needs it to the end of the call, and room for the UTF-16
// units of one string (of a short one without a heap block).
struct Marshalling {
  platform::Conversions conversions;
  platform::LocalTextBuffer<jchar, 256> units;
};

// Appends the multibyte text of `s` and its terminator to `out`.  False, with
// `out` as it was, for a null string or one with a character the encoding
// cannot represent.
bool toNativeString(JNIEnv* env, jstring s, Marshalling& marshalling,
                    platform::TextBuffer<char>& out);

// A new local reference; null for a null string, for an invalid sequence, and
// (with the JVM's exception pending) when the string cannot be made.
jstring toJavaString(JNIEnv* env, const char* s, Marshalling& marshalling);

// The converted elements of `a` (of `length` elements) laid out one after
// another in `bytes`, each followed by its NUL (a null element, or one that
// cannot be converted, by a NUL alone: the layout of names in a call's frame),
// one entry per element (and one null entry more) in `entries`: null for a
// null element or one that cannot be converted, and where each element
// starts in `bytes` in `starts`.  With a `stage`, the texts are converted
// there and moved into `bytes` 16 KiB at a time: for `bytes` in memory
// another process reads (a NamesLoan's room), where a store can wait for that
// process's processor to give the line up, and each call into the JVM
// waits for the stores before it.
void toNativeStringArray(JNIEnv* env, jobjectArray a, jsize length, Marshalling& marshalling,
                         platform::TextBuffer<char>& bytes, platform::TextBuffer<char*>& entries,
                         platform::TextBuffer<std::size_t>& starts,
                         platform::TextBuffer<char>* stage = nullptr);
