// SPDX-License-Identifier: Apache-2.0
#include "tests/windows/jni_host.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace host {

// Runs native code against a stand-alone set of plain C++ objects through a genuine JNI function
// table. A native calls a table function through its JNIEnv; that function finds the one live Jvm
// through `current`, counts the call and passes the work to a Jvm member, where objectOf turns a
// handle into an Object and newRef turns a result back into a handle. One Object struct serves
// every sort of value, and `kind` says which of its fields have meaning. Misuse of the JNI ends
// the process, while errors that Java code could catch only set the pending flag. A Jvm must exist
// before its env() is used.
struct Object {
  enum class Kind { string, classObject, objectArray, intArray, instance };
  Kind kind;
  std::shared_ptr<Object> cls;                    // the class of a string, array or instance
  std::u16string text;                            // string
  ClassDef definition;                            // class
  std::vector<std::shared_ptr<Object>> elements;  // String[] and other object arrays
  std::vector<jint> ints;                         // int[]
  std::map<std::string, std::shared_ptr<Object>> fields;  // instance
};

// A jobject is the address of one of these. A deleted Ref stays in refs_ with `live` false, so its
// address is not reused while the host exists and a late use or a second delete can be recognised.
struct Jvm::Ref {
  std::shared_ptr<Object> object;
  bool live = true;
};

namespace {

// The host that the table functions work on. The constructor sets it and the destructor clears it.
Jvm* current = nullptr;

// Allocations of the natives that are made to fail: the count since the
// switch was set, and the one that fails (0: none).
int allocationsSeen = 0;
int failingAllocation = 0;
// Depth of natives and of JNI functions running: only what a native
// allocates outside the host's functions counts as one of its allocations.
thread_local int nativeDepth = 0;
thread_local int hostDepth = 0;

// Declared first in each table function, so that hostDepth is above zero while the host works.
// Without it the vectors and strings allocated here would pass for the native's own in
// nativeAllocating(). Bodies of host methods run by invoke from a table function are covered too.
struct HostScope {
  HostScope() { ++hostDepth; }
  ~HostScope() { --hostDepth; }
  HostScope(const HostScope&) = delete;
  HostScope& operator=(const HostScope&) = delete;
};

// Aborts rather than throws, so nothing unwinds through the frames of the native that made the
// call. The flush comes first because abort need not flush open streams.
[[noreturn]] void fatal(const char* function, const std::string& what) {
  std::fprintf(stderr, "JNI host: %s: %s\n", function, what.c_str());
  std::fflush(stderr);
  std::abort();
}

// The JNIEnv itself is not looked at: with one host at a time, `current` is the answer. A call
// made after the host is gone ends here with a message.
Jvm& jvmOf(JNIEnv*) {
  if (current == nullptr) fatal("JNIEnv", "no host alive");
  return *current;
}

// Every slot the host does not implement: the call names the slot's index
// in JNINativeInterface_ and ends the program.
template <std::size_t Slot>
void JNICALL unexpected(JNIEnv*) {
  // The index counts from the start of the struct, whose first four pointers are reserved, so slot
  // 4 is GetVersion and slot 6 is FindClass.
  std::fprintf(stderr, "JNI host: function table slot %u called, which the natives must not use\n",
               static_cast<unsigned>(Slot));
  std::fflush(stderr);
  std::abort();
}

// Makes one instantiation of `unexpected` for each index in the pack, which is how a function that
// gets no index at run time can still print its own.
template <std::size_t... Slots>
void fillUnexpected(void** slots, std::index_sequence<Slots...>) {
  using Unexpected = void(JNICALL*)(JNIEnv*);
  const Unexpected all[] = {&unexpected<Slots>...};
  // The slots are typed as object pointers and the values are function pointers, so the bytes are
  // copied instead of converted.
  for (std::size_t i = 0; i < sizeof...(Slots); ++i) std::memcpy(&slots[i], &all[i], sizeof all[i]);
}

// --- the implemented functions -------------------------------------------

jclass JNICALL findClass(JNIEnv* env, const char* name) {
  HostScope scope;
  Jvm& jvm = jvmOf(env);
  jvm.count("FindClass");
  jvm.requireNoPending("FindClass");
  if (name == nullptr) fatal("FindClass", "null name");
  return jvm.findClass(name);
}

jclass JNICALL getObjectClass(JNIEnv* env, jobject obj) {
  HostScope scope;
  Jvm& jvm = jvmOf(env);
  jvm.count("GetObjectClass");
  jvm.requireNoPending("GetObjectClass");
  // newRef makes a fresh local reference on every call, so a native that asks twice has two to
  // delete.
  return static_cast<jclass>(jvm.newRef(jvm.objectOf(obj, "GetObjectClass")->cls));
}

jmethodID JNICALL getMethodID(JNIEnv* env, jclass cls, const char* name, const char* sig) {
  HostScope scope;
  Jvm& jvm = jvmOf(env);
  jvm.count("GetMethodID");
  jvm.requireNoPending("GetMethodID");
  return jvm.methodId(cls, name, sig);
}

jobject JNICALL callObjectMethodV(JNIEnv* env, jobject obj, jmethodID method, va_list args) {
  HostScope scope;
  Jvm& jvm = jvmOf(env);
  jvm.count("CallObjectMethodV");
  jvm.requireNoPending("CallObjectMethodV");
  // argumentsFrom runs before invoke and also checks the method ID, which invoke then uses without
  // a check of its own. The C++ wrapper env->CallObjectMethod in the JDK's jni.h comes through
  // this V slot, so such calls are counted under "CallObjectMethodV".
  return jvm.invoke(obj, method, jvm.argumentsFrom(method, args));
}

jobject JNICALL callObjectMethod(JNIEnv* env, jobject obj, jmethodID method, ...) {
  HostScope scope;
  Jvm& jvm = jvmOf(env);
  jvm.count("CallObjectMethod");
  jvm.requireNoPending("CallObjectMethod");
  va_list args;
  va_start(args, method);
  // The values are copied out before va_end, so the method body never touches the va_list.
  std::vector<jvalue> values = jvm.argumentsFrom(method, args);
  va_end(args);
  return jvm.invoke(obj, method, values);
}

void JNICALL callVoidMethodV(JNIEnv* env, jobject obj, jmethodID method, va_list args) {
  HostScope scope;
  Jvm& jvm = jvmOf(env);
  jvm.count("CallVoidMethodV");
  jvm.requireNoPending("CallVoidMethodV");
  jvm.invoke(obj, method, jvm.argumentsFrom(method, args));
}

void JNICALL callVoidMethod(JNIEnv* env, jobject obj, jmethodID method, ...) {
  HostScope scope;
  Jvm& jvm = jvmOf(env);
  jvm.count("CallVoidMethod");
  jvm.requireNoPending("CallVoidMethod");
  va_list args;
  va_start(args, method);
  std::vector<jvalue> values = jvm.argumentsFrom(method, args);
  va_end(args);
  jvm.invoke(obj, method, values);
}

jstring JNICALL newString(JNIEnv* env, const jchar* unicode, jsize len) {
  HostScope scope;
  Jvm& jvm = jvmOf(env);
  jvm.count("NewString");
  jvm.requireNoPending("NewString");
  // The failure switch is asked before the arguments are checked, so each call counts as one
  // allocation whatever its arguments are.
  if (jvm.allocationFails()) return nullptr;
  if (len < 0 || (unicode == nullptr && len > 0)) fatal("NewString", "bad characters");
  std::u16string text;
  for (jsize i = 0; i < len; ++i) text.push_back(static_cast<char16_t>(unicode[i]));
  return jvm.string(text);
}

std::shared_ptr<Object> stringOf(Jvm& jvm, jstring str, const char* function) {
  std::shared_ptr<Object> object = jvm.objectOf(str, function);
  if (object->kind != Object::Kind::string) fatal(function, "not a string");
  return object;
}

jsize JNICALL getStringLength(JNIEnv* env, jstring str) {
  HostScope scope;
  Jvm& jvm = jvmOf(env);
  jvm.count("GetStringLength");
  jvm.requireNoPending("GetStringLength");
  return static_cast<jsize>(stringOf(jvm, str, "GetStringLength")->text.size());
}

void JNICALL getStringRegion(JNIEnv* env, jstring str, jsize start, jsize len, jchar* buf) {
  HostScope scope;
  Jvm& jvm = jvmOf(env);
  jvm.count("GetStringRegion");
  jvm.requireNoPending("GetStringRegion");
  // The reference outlives the temporary shared_ptr, because the Ref behind `str` still owns the
  // object.
  const std::u16string& text = stringOf(jvm, str, "GetStringRegion")->text;
  // Both values are known to be non-negative when they are added, and adding them as size_t avoids
  // signed overflow. With 4 units, start 3 and len 2 give 5 and throw, while start 4 and len 0
  // pass and copy nothing.
  if (start < 0 || len < 0 ||
      static_cast<std::size_t>(start) + static_cast<std::size_t>(len) > text.size()) {
    jvm.throwPending("java/lang/StringIndexOutOfBoundsException");
    return;
  }
  if (len > 0 && buf == nullptr) fatal("GetStringRegion", "null buffer");
  for (jsize i = 0; i < len; ++i) buf[i] = text[static_cast<std::size_t>(start + i)];
}

const jchar* JNICALL getStringChars(JNIEnv* env, jstring str, jboolean* isCopy) {
  HostScope scope;
  Jvm& jvm = jvmOf(env);
  jvm.count("GetStringChars");
  jvm.requireNoPending("GetStringChars");
  if (jvm.allocationFails()) return nullptr;
  // lendUnits hands out a copy, so the caller is told so.
  if (isCopy != nullptr) *isCopy = JNI_TRUE;
  return jvm.lendUnits(stringOf(jvm, str, "GetStringChars")->text);
}

void JNICALL releaseStringChars(JNIEnv* env, jstring str, const jchar* chars) {
  HostScope scope;
  Jvm& jvm = jvmOf(env);
  jvm.count("ReleaseStringChars");
  // Called only for its checks that `str` is a live string; the buffer is found by its address in
  // returnChars. There is no pending check, since the JNI allows releases while an exception is
  // pending.
  stringOf(jvm, str, "ReleaseStringChars");
  jvm.returnChars(chars, "ReleaseStringChars");
}

jstring JNICALL newStringUTF(JNIEnv* env, const char* utf) {
  HostScope scope;
  Jvm& jvm = jvmOf(env);
  jvm.count("NewStringUTF");
  jvm.requireNoPending("NewStringUTF");
  if (jvm.allocationFails()) return nullptr;
  // A null argument gives a null string with no exception pending, though the call has already
  // counted as an allocation.
  if (utf == nullptr) return nullptr;
  std::u16string text;
  if (!fromModifiedUtf8(utf, &text)) fatal("NewStringUTF", "malformed modified UTF-8");
  return jvm.string(text);
}

const char* JNICALL getStringUTFChars(JNIEnv* env, jstring str, jboolean* isCopy) {
  HostScope scope;
  Jvm& jvm = jvmOf(env);
  jvm.count("GetStringUTFChars");
  jvm.requireNoPending("GetStringUTFChars");
  if (jvm.allocationFails()) return nullptr;
  if (isCopy != nullptr) *isCopy = JNI_TRUE;
  return jvm.lendChars(toModifiedUtf8(stringOf(jvm, str, "GetStringUTFChars")->text));
}

void JNICALL releaseStringUTFChars(JNIEnv* env, jstring str, const char* chars) {
  HostScope scope;
  Jvm& jvm = jvmOf(env);
  jvm.count("ReleaseStringUTFChars");
  stringOf(jvm, str, "ReleaseStringUTFChars");
  jvm.returnChars(chars, "ReleaseStringUTFChars");
}

jsize JNICALL getArrayLength(JNIEnv* env, jarray array) {
  HostScope scope;
  Jvm& jvm = jvmOf(env);
  jvm.count("GetArrayLength");
  jvm.requireNoPending("GetArrayLength");
  std::shared_ptr<Object> object = jvm.objectOf(array, "GetArrayLength");
  if (object->kind == Object::Kind::objectArray) return static_cast<jsize>(object->elements.size());
  if (object->kind == Object::Kind::intArray) return static_cast<jsize>(object->ints.size());
  // fatal does not return, so no value is needed after it.
  fatal("GetArrayLength", "not an array");
}

jobjectArray JNICALL newObjectArray(JNIEnv* env, jsize len, jclass clazz, jobject init) {
  HostScope scope;
  Jvm& jvm = jvmOf(env);
  jvm.count("NewObjectArray");
  jvm.requireNoPending("NewObjectArray");
  if (jvm.allocationFails()) return nullptr;
  std::shared_ptr<Object> cls = jvm.objectOf(clazz, "NewObjectArray");
  if (cls->kind != Object::Kind::classObject) fatal("NewObjectArray", "not a class");
  if (len < 0) {
    jvm.throwPending("java/lang/NegativeArraySizeException");
    return nullptr;
  }
  std::shared_ptr<Object> first = init != nullptr ? jvm.objectOf(init, "NewObjectArray") : nullptr;
  // Classes are compared by identity and there is no inheritance here, so the initial element must
  // be of exactly the array's element class.
  if (first != nullptr && first->cls != cls)
    fatal("NewObjectArray", "initial element of another class");
  auto array = std::make_shared<Object>();
  array->kind = Object::Kind::objectArray;
  // For java/lang/String this names "[Ljava/lang/String;". setObjectArrayElement rebuilds the same
  // form to check what is stored, so the two must stay alike.
  array->cls = jvm.classNamed("[L" + cls->definition.name + ";");
  // All elements share the one object, or are null when no initial element was given.
  array->elements.assign(static_cast<std::size_t>(len), first);
  return static_cast<jobjectArray>(jvm.newRef(array));
}

std::shared_ptr<Object> objectArrayOf(Jvm& jvm, jobjectArray array, const char* function) {
  std::shared_ptr<Object> object = jvm.objectOf(array, function);
  if (object->kind != Object::Kind::objectArray) fatal(function, "not an object array");
  return object;
}

jobject JNICALL getObjectArrayElement(JNIEnv* env, jobjectArray array, jsize index) {
  HostScope scope;
  Jvm& jvm = jvmOf(env);
  jvm.count("GetObjectArrayElement");
  jvm.requireNoPending("GetObjectArrayElement");
  std::shared_ptr<Object> object = objectArrayOf(jvm, array, "GetObjectArrayElement");
  if (index < 0 || static_cast<std::size_t>(index) >= object->elements.size()) {
    jvm.throwPending("java/lang/ArrayIndexOutOfBoundsException");
    return nullptr;
  }
  return jvm.newRef(object->elements[static_cast<std::size_t>(index)]);
}

void JNICALL setObjectArrayElement(JNIEnv* env, jobjectArray array, jsize index, jobject val) {
  HostScope scope;
  Jvm& jvm = jvmOf(env);
  jvm.count("SetObjectArrayElement");
  jvm.requireNoPending("SetObjectArrayElement");
  std::shared_ptr<Object> object = objectArrayOf(jvm, array, "SetObjectArrayElement");
  if (index < 0 || static_cast<std::size_t>(index) >= object->elements.size()) {
    jvm.throwPending("java/lang/ArrayIndexOutOfBoundsException");
    return;
  }
  std::shared_ptr<Object> element =
      val != nullptr ? jvm.objectOf(val, "SetObjectArrayElement") : nullptr;
  // The array keeps its element type only in its class name, so the element's class name is
  // wrapped in the same way and compared. A null element skips the test and may be stored in any
  // object array.
  if (element != nullptr &&
      "[L" + element->cls->definition.name + ";" != object->cls->definition.name) {
    jvm.throwPending("java/lang/ArrayStoreException");
    return;
  }
  // The array holds the object, not the reference, so the native may delete `val` afterwards.
  object->elements[static_cast<std::size_t>(index)] = element;
}

jintArray JNICALL newIntArray(JNIEnv* env, jsize len) {
  HostScope scope;
  Jvm& jvm = jvmOf(env);
  jvm.count("NewIntArray");
  jvm.requireNoPending("NewIntArray");
  if (jvm.allocationFails()) return nullptr;
  if (len < 0) {
    jvm.throwPending("java/lang/NegativeArraySizeException");
    return nullptr;
  }
  auto array = std::make_shared<Object>();
  array->kind = Object::Kind::intArray;
  array->cls = jvm.classNamed("[I");
  array->ints.assign(static_cast<std::size_t>(len), 0);
  return static_cast<jintArray>(jvm.newRef(array));
}

void JNICALL setIntArrayRegion(JNIEnv* env, jintArray array, jsize start, jsize len,
                               const jint* buf) {
  HostScope scope;
  Jvm& jvm = jvmOf(env);
  jvm.count("SetIntArrayRegion");
  jvm.requireNoPending("SetIntArrayRegion");
  std::shared_ptr<Object> object = jvm.objectOf(array, "SetIntArrayRegion");
  if (object->kind != Object::Kind::intArray) fatal("SetIntArrayRegion", "not an int[]");
  if (start < 0 || len < 0 ||
      static_cast<std::size_t>(start) + static_cast<std::size_t>(len) > object->ints.size()) {
    jvm.throwPending("java/lang/ArrayIndexOutOfBoundsException");
    return;
  }
  if (len > 0 && buf == nullptr) fatal("SetIntArrayRegion", "null buffer");
  for (jsize i = 0; i < len; ++i) object->ints[static_cast<std::size_t>(start + i)] = buf[i];
}

void JNICALL deleteLocalRef(JNIEnv* env, jobject obj) {
  HostScope scope;
  Jvm& jvm = jvmOf(env);
  jvm.count("DeleteLocalRef");
  // Deleting references is allowed while an exception is pending, so this function, like the
  // releases and the two exception functions below, does not call requireNoPending.
  jvm.deleteRef(obj);
}

jboolean JNICALL exceptionCheck(JNIEnv* env) {
  HostScope scope;
  Jvm& jvm = jvmOf(env);
  jvm.count("ExceptionCheck");
  return jvm.exceptionPending() ? JNI_TRUE : JNI_FALSE;
}

void JNICALL exceptionClear(JNIEnv* env) {
  HostScope scope;
  Jvm& jvm = jvmOf(env);
  jvm.count("ExceptionClear");
  jvm.clearPending();
}

}  // namespace

struct Jvm::Environment {
  JNIEnv env;  // first, so that a JNIEnv* is an Environment*
  JNINativeInterface_ table;
};

// The whole table is first filled with aborting entries and then the implemented functions are set
// over them. Reversing that order would wipe out the implemented ones.
Jvm::Jvm() : environment_(new Environment) {
  if (current != nullptr) fatal("Jvm", "only one host at a time");
  current = this;
  constexpr std::size_t slots = sizeof(JNINativeInterface_) / sizeof(void*);
  static_assert(sizeof(JNINativeInterface_) % sizeof(void*) == 0, "a table of pointers");
  fillUnexpected(reinterpret_cast<void**>(&environment_->table), std::make_index_sequence<slots>());
  JNINativeInterface_& t = environment_->table;
  // The host:: qualifier matters: inside this constructor a plain findClass would name the member
  // Jvm::findClass instead of the table function.
  t.FindClass = &host::findClass;
  t.GetObjectClass = &host::getObjectClass;
  t.GetMethodID = &host::getMethodID;
  t.CallObjectMethod = &host::callObjectMethod;
  t.CallObjectMethodV = &host::callObjectMethodV;
  t.CallVoidMethod = &host::callVoidMethod;
  t.CallVoidMethodV = &host::callVoidMethodV;
  t.NewString = &host::newString;
  t.GetStringLength = &host::getStringLength;
  t.GetStringChars = &host::getStringChars;
  t.GetStringRegion = &host::getStringRegion;
  t.ReleaseStringChars = &host::releaseStringChars;
  t.NewStringUTF = &host::newStringUTF;
  t.GetStringUTFChars = &host::getStringUTFChars;
  t.ReleaseStringUTFChars = &host::releaseStringUTFChars;
  t.GetArrayLength = &host::getArrayLength;
  t.NewObjectArray = &host::newObjectArray;
  t.GetObjectArrayElement = &host::getObjectArrayElement;
  t.SetObjectArrayElement = &host::setObjectArrayElement;
  t.NewIntArray = &host::newIntArray;
  t.SetIntArrayRegion = &host::setIntArrayRegion;
  t.DeleteLocalRef = &host::deleteLocalRef;
  t.ExceptionCheck = &host::exceptionCheck;
  t.ExceptionClear = &host::exceptionClear;
  environment_->env.functions = &environment_->table;
  ClassDef string;
  string.name = "java/lang/String";
  // string() and strings() look this class up by name and need it to exist. The reference returned
  // here is never deleted, so liveReferences() of a new host is already 1.
  defineClass(std::move(string));
}

Jvm::~Jvm() { current = nullptr; }

JNIEnv* Jvm::env() { return &environment_->env; }

void Jvm::count(const char* function) { ++calls_[function]; }

// Looks up with find, so asking about a function that was not called gives 0 and adds no entry.
int Jvm::callsOf(const std::string& function) const {
  auto it = calls_.find(function);
  return it != calls_.end() ? it->second : 0;
}

void Jvm::requireNoPending(const char* function) const {
  if (pending_) fatal(function, "called with an exception pending");
}

// Only the fact that something is pending is kept, not the class name. Throwing again while
// pending changes nothing.
void Jvm::throwPending(const char*) { pending_ = true; }

// Both counters belong to the process and not to one Jvm, so a setting stays in force until the
// next call of this function, even across hosts.
void Jvm::failAllocation(int n) {
  allocationsSeen = 0;
  failingAllocation = n;
}

int Jvm::allocationsCounted() const { return allocationsSeen; }

bool Jvm::allocationFails() {
  if (!nativeAllocationFails()) return false;
  throwPending("java/lang/OutOfMemoryError");
  return true;
}

bool nativeAllocationFails() {
  if (failingAllocation == 0) return false;
  // Counting goes on past the failure, so exactly one allocation fails: with 2 set, the first
  // gives 1 and succeeds, the second gives 2 and fails, the third gives 3 and succeeds. While the
  // switch is 0 nothing is counted, so to count without failing, set a number that the run will
  // not reach.
  return ++allocationsSeen == failingAllocation;
}

// Both depths are per thread, so a native on one thread does not make another thread's allocations
// count.
bool nativeAllocating() { return nativeDepth > 0 && hostDepth == 0; }

NativeCall::NativeCall() { ++nativeDepth; }
NativeCall::~NativeCall() { --nativeDepth; }

void Jvm::clearPending() { pending_ = false; }

// Each Ref has its own heap allocation, so its address, which is the handle, stays the same when
// refs_ grows. Null gives a null handle, which is how null elements and fields reach the native.
jobject Jvm::newRef(std::shared_ptr<Object> object) {
  if (object == nullptr) return nullptr;
  refs_.push_back(std::make_unique<Ref>());
  refs_.back()->object = std::move(object);
  return reinterpret_cast<jobject>(refs_.back().get());
}

void Jvm::deleteRef(jobject ref) {
  if (ref == nullptr) return;
  auto* r = reinterpret_cast<Ref*>(ref);
  bool known = false;
  // The pointer is only compared until it is found in refs_, so a handle that is not one of this
  // host's leads to a message and is never dereferenced.
  for (const auto& each : refs_) known = known || each.get() == r;
  if (!known) fatal("DeleteLocalRef", "not a reference of this host");
  if (!r->live) fatal("DeleteLocalRef", "reference deleted twice");
  // Only the mark changes. The Ref keeps its share of the object until the host is destroyed.
  r->live = false;
}

// Every handle that is turned into an object passes through here: null, foreign and deleted ones
// end the program, so callers get an object and need no null check.
std::shared_ptr<Object> Jvm::objectOf(jobject ref, const char* function) const {
  if (ref == nullptr) fatal(function, "null reference");
  auto* r = reinterpret_cast<Ref*>(ref);
  bool known = false;
  for (const auto& each : refs_) known = known || each.get() == r;
  if (!known) fatal(function, "not a reference of this host");
  if (!r->live) fatal(function, "use of a deleted local reference");
  return r->object;
}

// The plain pointer stays valid until the host is destroyed, because the Ref keeps owning the
// object even once it is deleted.
Object* Jvm::deref(jobject ref, const char* function) const {
  return objectOf(ref, function).get();
}

int Jvm::liveReferences() const {
  int live = 0;
  for (const auto& r : refs_) live += r->live ? 1 : 0;
  return live;
}

// Returns null for an unknown name, except one that starts with '[', which gets a class on the
// spot. The element type within such a name is not looked up.
std::shared_ptr<Object> Jvm::classNamed(const std::string& name) {
  auto it = classes_.find(name);
  if (it != classes_.end()) return it->second;
  if (name.empty() || name[0] != '[') return nullptr;
  // Array classes come into being when first named.
  auto cls = std::make_shared<Object>();
  cls->kind = Object::Kind::classObject;
  cls->definition.name = name;
  classes_[name] = cls;
  return cls;
}

jclass Jvm::findClass(const char* name) {
  std::shared_ptr<Object> cls = classNamed(name);
  if (cls == nullptr) {
    throwPending("java/lang/NoClassDefFoundError");
    return nullptr;
  }
  return static_cast<jclass>(newRef(cls));
}

jclass Jvm::defineClass(ClassDef definition) {
  auto cls = std::make_shared<Object>();
  cls->kind = Object::Kind::classObject;
  cls->definition = std::move(definition);
  // The key is read from the class object because `definition` has been moved from. Defining a
  // name again replaces the entry, while existing objects keep the class they were made with.
  classes_[cls->definition.name] = cls;
  return static_cast<jclass>(newRef(cls));
}

// No constructor runs and the object starts without fields; field() reads one that was never set
// as null.
jobject Jvm::newObject(jclass cls) {
  std::shared_ptr<Object> c = objectOf(cls, "newObject");
  auto object = std::make_shared<Object>();
  object->kind = Object::Kind::instance;
  object->cls = c;
  return newRef(object);
}

// Each non-null read adds a local reference, which counts in liveReferences() until it is deleted.
jobject Jvm::field(jobject self, const std::string& name) {
  std::shared_ptr<Object> object = objectOf(self, "field");
  auto it = object->fields.find(name);
  return it != object->fields.end() ? newRef(it->second) : nullptr;
}

void Jvm::setField(jobject self, const std::string& name, jobject value) {
  objectOf(self, "setField")->fields[name] =
      value != nullptr ? objectOf(value, "setField") : nullptr;
}

jstring Jvm::string(const std::u16string& text) {
  auto object = std::make_shared<Object>();
  object->kind = Object::Kind::string;
  object->cls = classNamed("java/lang/String");
  object->text = text;
  return static_cast<jstring>(newRef(object));
}

jstring Jvm::utf8(const std::string& text) { return string(fromUtf8(text)); }

// Only the array gets a reference. Its elements get theirs when a native reads them, so a list of
// three strings raises liveReferences() by 1.
jobjectArray Jvm::strings(const std::vector<std::optional<std::u16string>>& elements) {
  auto array = std::make_shared<Object>();
  array->kind = Object::Kind::objectArray;
  array->cls = classNamed("[Ljava/lang/String;");
  for (const auto& element : elements) {
    if (!element) {
      array->elements.push_back(nullptr);
      continue;
    }
    auto object = std::make_shared<Object>();
    object->kind = Object::Kind::string;
    object->cls = classNamed("java/lang/String");
    object->text = *element;
    array->elements.push_back(object);
  }
  return static_cast<jobjectArray>(newRef(array));
}

std::u16string Jvm::text(jstring ref) const {
  std::shared_ptr<Object> object = objectOf(ref, "text");
  if (object->kind != Object::Kind::string) fatal("text", "not a string");
  return object->text;
}

// Units are encoded singly here too, so text outside the Basic Multilingual Plane does not come
// back in the form utf8() took: U+1F600 goes in as F0 9F 98 80 and comes out as ED A0 BD ED B8 80.
std::string Jvm::textUtf8(jstring ref) const { return encodeUtf8(text(ref), false); }

std::vector<std::optional<std::u16string>> Jvm::elements(jobjectArray ref) const {
  std::shared_ptr<Object> object = objectOf(ref, "elements");
  if (object->kind != Object::Kind::objectArray) fatal("elements", "not an object array");
  std::vector<std::optional<std::u16string>> out;
  for (const auto& element : object->elements) {
    if (element == nullptr) {
      out.emplace_back(std::nullopt);
    } else {
      out.emplace_back(element->text);
    }
  }
  return out;
}

std::vector<std::int32_t> Jvm::ints(jintArray ref) const {
  std::shared_ptr<Object> object = objectOf(ref, "ints");
  if (object->kind != Object::Kind::intArray) fatal("ints", "not an int[]");
  return std::vector<std::int32_t>(object->ints.begin(), object->ints.end());
}

// The copy is keyed by its own address, which moving the unique_ptr into the map does not change.
// The extra byte holds the terminating NUL.
const char* Jvm::lendChars(std::string bytes) {
  auto copy = std::make_unique<char[]>(bytes.size() + 1);
  std::memcpy(copy.get(), bytes.c_str(), bytes.size() + 1);
  const char* lent = copy.get();
  lentChars_[lent] = std::move(copy);
  return lent;
}

// Kept in a map apart from lendChars, so that units released with the UTF function, or the
// reverse, are caught.
const jchar* Jvm::lendUnits(std::u16string units) {
  auto copy = std::make_unique<char16_t[]>(units.size() + 1);
  for (std::size_t i = 0; i < units.size(); ++i) copy[i] = units[i];
  copy[units.size()] = 0;
  const void* lent = copy.get();
  lentUnits_[lent] = std::move(copy);
  return static_cast<const jchar*>(lent);
}

void Jvm::returnChars(const void* chars, const char* function) {
  // The name of the calling function selects the map as well as the message, so it must be spelled
  // exactly like this. Erasing the entry frees the buffer, and an address that is not in the map,
  // null included, is fatal.
  bool utf = std::strcmp(function, "ReleaseStringUTFChars") == 0;
  if (utf ? lentChars_.erase(chars) == 0 : lentUnits_.erase(chars) == 0) {
    fatal(function, "characters that were not handed out, or released twice");
  }
}

int Jvm::charsOutstanding() const {
  return static_cast<int>(lentChars_.size() + lentUnits_.size());
}

// Name and signature must both match exactly, in this class alone, as superclasses are not
// modelled. A miss gives null with an exception pending.
jmethodID Jvm::methodId(jclass cls, const char* name, const char* signature) {
  std::shared_ptr<Object> c = objectOf(cls, "GetMethodID");
  if (c->kind != Object::Kind::classObject) fatal("GetMethodID", "not a class");
  if (name == nullptr || signature == nullptr) fatal("GetMethodID", "null name or signature");
  auto it = c->definition.methods.find({name, signature});
  if (it == c->definition.methods.end()) {
    throwPending("java/lang/NoSuchMethodError");
    return nullptr;
  }
  // Every lookup makes a new entry, so two IDs for the same method differ, and each stays valid as
  // long as the host does.
  methods_.push_back(std::make_unique<MethodEntry>(MethodEntry{name, signature, it->second}));
  return reinterpret_cast<jmethodID>(methods_.back().get());
}

// The signature alone tells how many arguments to read and of which type, since a va_list carries
// neither. It must therefore match what the native passed.
std::vector<jvalue> Jvm::argumentsFrom(jmethodID method, va_list args) const {
  auto* entry = reinterpret_cast<const MethodEntry*>(method);
  bool known = false;
  for (const auto& each : methods_) known = known || each.get() == entry;
  if (!known) fatal("Call...Method", "not a method ID of this host");
  std::vector<jvalue> values;
  const std::string& sig = entry->signature;
  for (std::size_t i = 1; i < sig.size() && sig[i] != ')'; ++i) {
    jvalue value{};
    // Saved before the brackets are skipped: for "[I" the index moves on to 'I', but what was
    // passed is a reference and not an int.
    char kind = sig[i];
    while (sig[i] == '[') ++i;
    if (sig[i] == 'L') i = sig.find(';', i);
    if (kind == '[' || kind == 'L') {
      value.l = va_arg(args, jobject);
    } else if (kind == 'J') {
      value.j = va_arg(args, jlong);
    } else if (kind == 'F' || kind == 'D') {
      value.d = va_arg(args, double);
    } else {
      // Booleans, bytes, chars and shorts are promoted to int when passed as variadic arguments,
      // so they are read in the same way as an int.
      value.i = va_arg(args, jint);
    }
    values.push_back(value);
  }
  return values;
}

// `method` must already have been checked by argumentsFrom, as the call functions do. Arguments
// reach the body as handles, just as the native passed them.
jobject Jvm::invoke(jobject self, jmethodID method, const std::vector<jvalue>& args) {
  std::shared_ptr<Object> receiver = objectOf(self, "Call...Method");
  auto* entry = reinterpret_cast<const MethodEntry*>(method);
  // The receiver's class must have a method of the same name and signature. A class object used as
  // receiver has no class of its own and is refused as well.
  if (receiver->cls == nullptr ||
      receiver->cls->definition.methods.count({entry->name, entry->signature}) == 0) {
    fatal("Call...Method", "method " + entry->name + " is not one of the receiver's class");
  }
  jobject result = entry->body(self, args);
  // When the body threw, its result is dropped and the native sees null with the exception
  // pending.
  return pending_ ? nullptr : result;
}

// UTF-16 units as UTF-8, one unit at a time (the JNI's form, where a
// surrogate pair is two 3-byte sequences); `modified` writes U+0000 as the
// two bytes C0 80, as the JNI does, so that the text has no NUL inside.
std::string encodeUtf8(const std::u16string& units, bool modified) {
  std::string out;
  for (char16_t unit : units) {
    auto u = static_cast<unsigned>(unit);
    // With `modified` set, zero is kept out of this branch and falls into the two-byte one.
    if (u < 0x80 && !(modified && u == 0)) {
      out += static_cast<char>(u);
    } else if (u < 0x800) {
      // The upper 5 bits and then the lower 6: U+00E9 becomes C3 A9.
      out += static_cast<char>(0xc0 | (u >> 6));
      out += static_cast<char>(0x80 | (u & 0x3f));
    } else {
      // Splits the unit into 4, 6 and 6 bits: U+20AC becomes E2 82 AC.
      out += static_cast<char>(0xe0 | (u >> 12));
      out += static_cast<char>(0x80 | ((u >> 6) & 0x3f));
      out += static_cast<char>(0x80 | (u & 0x3f));
    }
  }
  return out;
}

std::string toModifiedUtf8(const std::u16string& units) { return encodeUtf8(units, true); }

// On failure `units` keeps what was decoded before the malformed sequence.
bool fromModifiedUtf8(const char* bytes, std::u16string* units) {
  units->clear();
  // Also guards the end of the text: a NUL is not a continuation byte, so a sequence cut short
  // fails here, and the && in the callers stops before a byte beyond the NUL is read.
  auto next = [&](std::size_t at, unsigned* bits) {
    auto c = static_cast<unsigned char>(bytes[at]);
    if ((c & 0xc0) != 0x80) return false;
    *bits = c & 0x3fu;
    return true;
  };
  for (std::size_t i = 0; bytes[i] != '\0';) {
    auto c = static_cast<unsigned char>(bytes[i]);
    unsigned a = 0, b = 0;
    if (c < 0x80) {
      units->push_back(static_cast<char16_t>(c));
      i += 1;
    } else if ((c & 0xe0) == 0xc0 && next(i + 1, &a)) {
      units->push_back(static_cast<char16_t>(((c & 0x1fu) << 6) | a));
      i += 2;
    } else if ((c & 0xf0) == 0xe0 && next(i + 1, &a) && next(i + 2, &b)) {
      // E2 82 AC gives 2 << 12, 2 << 6 and 2C, which is U+20AC. Surrogates encoded as three bytes
      // are accepted and stay single units.
      units->push_back(static_cast<char16_t>(((c & 0x0fu) << 12) | (a << 6) | b));
      i += 3;
    } else {
      // Reached by a stray continuation byte, a sequence cut short and a four-byte lead such as
      // F0, which modified UTF-8 does not have.
      return false;
    }
  }
  return true;
}

// Expects well-formed UTF-8. It goes by the string's size, so a NUL within the text becomes a unit
// like any other.
std::u16string fromUtf8(const std::string& text) {
  std::u16string out;
  for (std::size_t i = 0; i < text.size();) {
    auto c = static_cast<unsigned char>(text[i]);
    std::uint32_t cp;
    std::size_t n;
    if (c < 0x80) {
      cp = c;
      n = 1;
    } else if ((c & 0xe0) == 0xc0) {
      cp = c & 0x1fu;
      n = 2;
    } else if ((c & 0xf0) == 0xe0) {
      cp = c & 0x0fu;
      n = 3;
    } else {
      cp = c & 0x07u;
      n = 4;
    }
    // The size test keeps a sequence cut short at the end from reading past the text.
    for (std::size_t k = 1; k < n && i + k < text.size(); ++k) {
      cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3fu);
    }
    i += n;
    // Code points above FFFF need a surrogate pair: 1F600 less 10000 is F600, whose upper bits 3D
    // give D83D and whose lower ten bits 200 give DE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xd800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xdc00 + (cp & 0x3ff)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return out;
}

}  // namespace host
