// SPDX-License-Identifier: Apache-2.0
// Scoped holders for what a native takes from the JNI or converts, so that
// every path out of a native releases it.
#pragma once

#include <jni.h>

#include <utility>

#include "bridge/binding/marshalling.h"
#include "core/entry_points.h"

// The modified UTF-8 bytes of a Java string; null for a null string.
class ScopedUtfChars {
 public:
  ScopedUtfChars(JNIEnv* env, jstring s)
      : env_(env),
        string_(s),
        chars_(s != nullptr ? env->GetStringUTFChars(s, nullptr) : nullptr) {}
  ~ScopedUtfChars() {
    if (chars_ != nullptr) env_->ReleaseStringUTFChars(string_, chars_);
  }
  ScopedUtfChars(const ScopedUtfChars&) = delete;
  ScopedUtfChars& operator=(const ScopedUtfChars&) = delete;
  const char* get() const { return chars_; }

 private:
  JNIEnv* env_;
  jstring string_;
  const char* chars_;
};

// A string converted with toNativeString, held for the scope; null for a
// null string or one that cannot be converted.
class NativeString {
 public:
  NativeString(JNIEnv* env, jstring s, Marshalling& marshalling)
      : converted_(toNativeString(env, s, marshalling, text_)) {}
  NativeString(const NativeString&) = delete;
  NativeString& operator=(const NativeString&) = delete;
  char* get() { return converted_ ? text_.data() : nullptr; }

 private:
  platform::LocalTextBuffer<char, 256> text_;
  bool converted_;
};

// A String[] converted with toNativeStringArray, held for the scope: all the
// texts in one block, and the entries the provider reads; a null array has no
// entries.  With a loan of room (EntryPoints::lendNames), the block is
// written there while it fits, and place() tells the loan which of them the
// call hands over.
class NativeStringArray {
 public:
  NativeStringArray(JNIEnv* env, jobjectArray a, Marshalling& marshalling,
                    NamesLoan loan = NamesLoan())
      : length_(a != nullptr ? env->GetArrayLength(a) : 0),
        loan_(std::move(loan)),
        bytes_(loan_.room() != nullptr ? loan_.room() : local_,
               loan_.room() != nullptr ? loan_.size() : sizeof local_) {
    toNativeStringArray(env, a, length_, marshalling, bytes_, entries_, starts_,
                        loan_.room() != nullptr ? &stage_ : nullptr);
  }
  NativeStringArray(const NativeStringArray&) = delete;
  NativeStringArray& operator=(const NativeStringArray&) = delete;

  char** data() { return entries_.data(); }
  // Whether the provider can be told `count` names: it reads that many.
  bool holds(jint count) const { return count >= 0 && count <= length_; }
  // The call hands over the first `count` names (holds(count)): where they
  // are still in the loan's room, the loan is told.
  void place(jint count) {
    if (loan_.room() == nullptr || bytes_.data() != loan_.room() || !holds(count)) return;
    loan_.placed(entries_.data(), count, starts_.data()[count]);
  }

 private:
  jsize length_;
  NamesLoan loan_;
  char local_[1024];
  platform::RoomTextBuffer<char> bytes_;
  platform::TextBuffer<char> stage_;
  platform::LocalTextBuffer<char*, 16> entries_;
  platform::LocalTextBuffer<std::size_t, 16> starts_;
};

// A local reference deleted at the end of its scope.
template <typename T>
class LocalRef {
 public:
  LocalRef(JNIEnv* env, T ref) : env_(env), ref_(ref) {}
  ~LocalRef() {
    if (ref_ != nullptr) env_->DeleteLocalRef(ref_);
  }
  LocalRef(const LocalRef&) = delete;
  LocalRef& operator=(const LocalRef&) = delete;
  T get() const { return ref_; }

 private:
  JNIEnv* env_;
  T ref_;
};
