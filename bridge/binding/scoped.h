// Scoped holders for what a native takes from the JNI or converts, so that
// every path out of a native releases it.
#pragma once

#include <jni.h>

#include <cstdlib>

#include "bridge/binding/marshalling.h"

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

// A string converted with toNativeString.
class NativeString {
 public:
  NativeString(JNIEnv* env, jstring s) : text_(toNativeString(env, s)) {}
  ~NativeString() { std::free(text_); }
  NativeString(const NativeString&) = delete;
  NativeString& operator=(const NativeString&) = delete;
  char* get() const { return text_; }

 private:
  char* text_;
};

// A String[] converted with toNativeStringArray; a null array has no entries.
class NativeStringArray {
 public:
  NativeStringArray(JNIEnv* env, jobjectArray a)
      : env_(env),
        array_(a),
        length_(a != nullptr ? env->GetArrayLength(a) : 0),
        entries_(toNativeStringArray(env, a)) {}
  ~NativeStringArray() { freeNativeStringArray(env_, array_, entries_); }
  NativeStringArray(const NativeStringArray&) = delete;
  NativeStringArray& operator=(const NativeStringArray&) = delete;

  char** data() const { return entries_; }
  // Whether the provider can be told `count` names: it reads that many.
  bool holds(jint count) const { return entries_ != nullptr && count >= 0 && count <= length_; }

 private:
  JNIEnv* env_;
  jobjectArray array_;
  jsize length_;
  char** entries_;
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
