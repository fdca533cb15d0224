// SPDX-License-Identifier: Apache-2.0
// A JNI host of our own for running the natives under Wine, where there is
// no JVM, and on Linux where a JVM cannot be used (tests/jnihost).  It
// implements the JNI functions that the natives of revbridge and revutil
// call on plain C++ objects: strings, String[] and int[] arrays, classes, and
// Java objects whose methods are C++ functions.  Every other slot of the
// function table aborts the program, naming the slot.  Like -Xcheck:jni it
// aborts on a JNI call made with an exception pending, on the use of a
// deleted local reference, and on a release of characters that were never
// handed out.
#pragma once

#include <jni.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace host {

struct Object;

// A Java method of a host class: its receiver and arguments as jvalues, its
// result as a jobject (null for void methods).  Throwing is done with
// Jvm::throwPending.
using Method = std::function<jobject(jobject self, const std::vector<jvalue>& args)>;

// A plain Java class: its name and its methods by name and signature.
struct ClassDef {
  std::string name;
  std::map<std::pair<std::string, std::string>, Method> methods;
};

class Jvm {
 public:
  Jvm();
  ~Jvm();
  Jvm(const Jvm&) = delete;
  Jvm& operator=(const Jvm&) = delete;

  JNIEnv* env();

  // Objects made for the natives' arguments; each is a new local reference.
  jstring string(const std::u16string& text);
  jstring utf8(const std::string& text);  // standard UTF-8 text
  jobjectArray strings(const std::vector<std::optional<std::u16string>>& elements);
  jclass defineClass(ClassDef definition);
  jobject newObject(jclass cls);
  // Fields of host objects, for the methods of host classes.
  jobject field(jobject self, const std::string& name);
  void setField(jobject self, const std::string& name, jobject value);

  // What the natives returned.
  bool isNull(jobject ref) const { return ref == nullptr; }
  std::u16string text(jstring ref) const;
  std::string textUtf8(jstring ref) const;
  // Elements of a String[]; nullopt for a null element.
  std::vector<std::optional<std::u16string>> elements(jobjectArray ref) const;
  std::vector<std::int32_t> ints(jintArray ref) const;

  // Makes the next JNI calls see a pending exception of that class.
  void throwPending(const char* className);
  void clearPending();
  bool exceptionPending() const { return pending_; }

  // Makes the `n`th allocation from now fail (1: the next one; 0: none) as
  // in a JVM out of memory: the function returns null with an
  // OutOfMemoryError pending.  Counted are NewString, NewStringUTF,
  // NewObjectArray, NewIntArray, GetStringChars, GetStringUTFChars, and
  // whatever else asks nativeAllocationFails().
  void failAllocation(int n);
  // Allocations counted since failAllocation.
  int allocationsCounted() const;
  // Counts one allocation: whether it is the one to fail (with the
  // exception then pending).
  bool allocationFails();

  // Bookkeeping the tests assert on.
  int charsOutstanding() const;  // GetString(UTF)Chars not yet released
  int liveReferences() const;    // local references not deleted
  int callsOf(const std::string& function) const;
  void resetCounts() { calls_.clear(); }

  // Used by the function table.
  struct Ref;
  Object* deref(jobject ref, const char* function) const;
  jobject newRef(std::shared_ptr<Object> object);
  void deleteRef(jobject ref);
  void count(const char* function);
  void requireNoPending(const char* function) const;
  std::shared_ptr<Object> classNamed(const std::string& name);
  jclass findClass(const char* name);
  const char* lendChars(std::string bytes);
  const jchar* lendUnits(std::u16string units);
  void returnChars(const void* chars, const char* function);
  jmethodID methodId(jclass cls, const char* name, const char* signature);
  jobject invoke(jobject self, jmethodID method, const std::vector<jvalue>& args);
  std::shared_ptr<Object> objectOf(jobject ref, const char* function) const;
  // Java argument count of a method, from its signature.
  std::size_t argumentCount(jmethodID method) const;
  std::vector<jvalue> argumentsFrom(jmethodID method, va_list args) const;

 private:
  struct Environment;
  std::unique_ptr<Environment> environment_;
  std::vector<std::unique_ptr<Ref>> refs_;
  std::map<std::string, std::shared_ptr<Object>> classes_;
  struct MethodEntry {
    std::string name;
    std::string signature;
    Method body;
  };
  std::vector<std::unique_ptr<MethodEntry>> methods_;
  std::map<const void*, std::unique_ptr<char16_t[]>> lentUnits_;
  std::map<const void*, std::unique_ptr<char[]>> lentChars_;
  std::map<std::string, int> calls_;
  bool pending_ = false;
};

// Counts one allocation of the natives against failAllocation: whether it
// is the one to fail.  For hooks outside the function table, such as a
// replaced operator new.
bool nativeAllocationFails();
// Whether a native (in a NativeCall) is running on this thread outside the
// host's JNI functions: what it allocates then is the native's own.
bool nativeAllocating();

// Marks the call of a native, for the allocations it makes.
struct NativeCall {
  NativeCall();
  ~NativeCall();
  NativeCall(const NativeCall&) = delete;
  NativeCall& operator=(const NativeCall&) = delete;
};

// Modified UTF-8, as the JNI uses it: every UTF-16 unit on its own, U+0000
// as C0 80.
std::string encodeUtf8(const std::u16string& units, bool modified);
std::string toModifiedUtf8(const std::u16string& units);
// Decodes modified UTF-8 (and so all standard UTF-8 of the Basic Multilingual
// Plane); false for a malformed sequence.
bool fromModifiedUtf8(const char* bytes, std::u16string* units);
// Standard UTF-8 to UTF-16 units, for writing test data.
std::u16string fromUtf8(const std::string& text);

}  // namespace host
