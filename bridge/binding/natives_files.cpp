// Natives that hand files to the provider, and the command options.
#include <vector>

#include "bridge/binding/handles.h"
#include "bridge/binding/native_names.h"
#include "bridge/binding/scoped.h"
#include "bridge/provider/scc_interface.h"

extern "C" {

JNIEXPORT jlong JNICALL SCC_NATIVE(getFiles)(JNIEnv* env, jobject, jlong handle, jlong count,
                                             jobjectArray files) {
  SccInterface* record = recordFor(handle);
  if (record == nullptr) return kNonSpecificError;
  NativeStringArray names(env, files);
  if (!names.holds(lowWord(count))) return kNonSpecificError;
  return widen(record->getFiles(lowWord(count), names.data(), 0));
}

JNIEXPORT jlong JNICALL SCC_NATIVE(checkout)(JNIEnv* env, jobject, jlong handle, jlong count,
                                             jobjectArray files, jstring comment) {
  SccInterface* record = recordFor(handle);
  if (record == nullptr) return kNonSpecificError;
  NativeString text(env, comment);
  NativeStringArray names(env, files);
  if (!names.holds(lowWord(count))) return kNonSpecificError;
  return widen(record->checkout(lowWord(count), names.data(), text.get(), 0));
}

JNIEXPORT jlong JNICALL SCC_NATIVE(checkin)(JNIEnv* env, jobject, jlong handle, jlong count,
                                            jobjectArray files, jstring comment) {
  SccInterface* record = recordFor(handle);
  if (record == nullptr) return kNonSpecificError;
  NativeString text(env, comment);
  NativeStringArray names(env, files);
  if (!names.holds(lowWord(count))) return kNonSpecificError;
  return widen(record->checkin(lowWord(count), names.data(), text.get(), 0));
}

JNIEXPORT jlong JNICALL SCC_NATIVE(uncheckout)(JNIEnv* env, jobject, jlong handle, jlong count,
                                               jobjectArray files) {
  SccInterface* record = recordFor(handle);
  if (record == nullptr) return kNonSpecificError;
  NativeStringArray names(env, files);
  if (!names.holds(lowWord(count))) return kNonSpecificError;
  return widen(record->uncheckout(lowWord(count), names.data(), 0));
}

JNIEXPORT jlong JNICALL SCC_NATIVE(add)(JNIEnv* env, jobject, jlong handle, jlong count,
                                        jobjectArray files, jstring comment) {
  SccInterface* record = recordFor(handle);
  if (record == nullptr) return kNonSpecificError;
  NativeString text(env, comment);
  NativeStringArray names(env, files);
  if (!names.holds(lowWord(count))) return kNonSpecificError;
  // One option word per file, all 0.
  std::vector<scc::Long> fileFlags(static_cast<std::size_t>(lowWord(count)) + 1, 0);
  return widen(record->add(lowWord(count), names.data(), text.get(), fileFlags.data()));
}

JNIEXPORT jlong JNICALL SCC_NATIVE(remove)(JNIEnv* env, jobject, jlong handle, jlong count,
                                           jobjectArray files, jstring comment) {
  SccInterface* record = recordFor(handle);
  if (record == nullptr) return kNonSpecificError;
  NativeString text(env, comment);
  NativeStringArray names(env, files);
  if (!names.holds(lowWord(count))) return kNonSpecificError;
  return widen(record->remove(lowWord(count), names.data(), text.get(), 0));
}

JNIEXPORT jlong JNICALL SCC_NATIVE(diff)(JNIEnv* env, jobject, jlong handle, jstring file) {
  SccInterface* record = recordFor(handle);
  if (record == nullptr) return kNonSpecificError;
  NativeString name(env, file);
  return widen(record->diff(name.get(), 0));
}

JNIEXPORT jlong JNICALL SCC_NATIVE(history)(JNIEnv* env, jobject, jlong handle, jlong count,
                                            jobjectArray files) {
  SccInterface* record = recordFor(handle);
  if (record == nullptr) return kNonSpecificError;
  NativeStringArray names(env, files);
  if (!names.holds(lowWord(count))) return kNonSpecificError;
  return widen(record->history(lowWord(count), names.data(), 0));
}

JNIEXPORT jlong JNICALL SCC_NATIVE(properties)(JNIEnv* env, jobject, jlong handle, jstring file) {
  SccInterface* record = recordFor(handle);
  if (record == nullptr) return kNonSpecificError;
  NativeString name(env, file);
  return widen(record->properties(name.get()));
}

JNIEXPORT jintArray JNICALL SCC_NATIVE(queryInfo)(JNIEnv* env, jobject, jlong handle, jlong count,
                                                  jobjectArray files) {
  SccInterface* record = recordFor(handle);
  if (record == nullptr) return nullptr;
  NativeStringArray names(env, files);
  scc::Long n = lowWord(count);
  if (!names.holds(n)) return nullptr;
  // A status the provider does not write reads as "could not be obtained".
  std::vector<scc::Long> statuses(static_cast<std::size_t>(n) + 1, scc::SCC_STATUS_INVALID);
  record->queryInfo(n, names.data(), statuses.data());
  jintArray result = env->NewIntArray(n);
  if (result == nullptr) return nullptr;
  static_assert(sizeof(jint) == sizeof(scc::Long), "a status word is a jint");
  env->SetIntArrayRegion(result, 0, n, reinterpret_cast<const jint*>(statuses.data()));
  return result;
}

JNIEXPORT jlong JNICALL SCC_NATIVE(runScc)(JNIEnv* env, jobject, jlong handle, jlong count,
                                           jobjectArray files) {
  SccInterface* record = recordFor(handle);
  if (record == nullptr) return kNonSpecificError;
  NativeStringArray names(env, files);
  if (!names.holds(lowWord(count))) return kNonSpecificError;
  return widen(record->runScc(lowWord(count), names.data()));
}

JNIEXPORT jlong JNICALL SCC_NATIVE(getCommandOptions)(JNIEnv*, jobject, jlong handle,
                                                      jlong command) {
  SccInterface* record = recordFor(handle);
  if (record == nullptr) return kNonSpecificError;
  return widen(record->getCommandOptions(lowWord(command)));
}

JNIEXPORT jlong JNICALL SCC_NATIVE(checkCommandOptions)(JNIEnv*, jobject, jlong handle,
                                                        jlong command) {
  SccInterface* record = recordFor(handle);
  if (record == nullptr) return kNonSpecificError;
  return widen(record->checkCommandOptions(lowWord(command)));
}

}  // extern "C"
