// SPDX-License-Identifier: Apache-2.0
// Natives that hand files to the provider, and the command options.
#include <vector>

#include "bridge/binding/handles.h"
#include "bridge/binding/scoped.h"
#include "bridge/provider/scc_interface.h"
#include "revbridge_natives.h"

namespace {

// Converts the names and runs `call` on the handle's record with the count,
// the names and the conversions of the call (for its comment).  An unknown
// handle, or a count that the array cannot hold (the provider would read
// past it), calls nothing and gives -15.
// The names are converted where the call of `entry` takes them from.
template <typename Call>
jlong onNames(JNIEnv* env, jlong handle, scc::Entry entry, jlong count, jobjectArray files,
              Call call) {
  // The whole body runs inside one visit of the record, conversion included. An exception thrown
  // on the way, such as a failed allocation, ends in onRecord's guard and becomes -15 instead of
  // reaching the JVM.
  return onRecord<jlong>(handle, kNonSpecificError, [&](SccInterface& record) -> jlong {
    // Declared before the names so that it outlives them. The body's comment text then reuses the
    // same locale and the same unit buffer; each conversion overwrites the units, which is
    // harmless because the bytes have already been appended elsewhere.
    Marshalling marshalling;
    NativeStringArray names(env, files, marshalling, record.lendNames(entry));
    // Only the low 32 bits count: 4294967298 (2^32 + 2) becomes 2, and 4294967295 becomes -1. The
    // check below tests this narrowed value, the same one the provider call receives.
    scc::Long n = lowWord(count);
    if (!names.holds(n)) return kNonSpecificError;
    // Must stay after the check, since n is not known to fit the array before it, and ahead of
    // names.data().
    names.place(n);
    // Widening keeps the sign, so a result of -15 reaches Java as -15 and not as 4294967281.
    return widen(call(record, n, names.data(), marshalling));
  });
}

// The same for the natives of one file name.
template <typename Call>
jlong onName(JNIEnv* env, jlong handle, jstring file, Call call) {
  // An unknown handle gives -15 before the file name is converted.
  return onRecord<jlong>(handle, kNonSpecificError, [&](SccInterface& record) -> jlong {
    Marshalling marshalling;
    NativeString name(env, file, marshalling);
    // The pointer belongs to `name`, so it is good only until this call returns.
    return widen(call(record, name.get()));
  });
}

}  // namespace

extern "C" {

JNIEXPORT jlong JNICALL SCC_NATIVE(getFiles)(JNIEnv* env, jclass, jlong handle, jlong count,
                                             jobjectArray files) {
  // The entry given here has to match the method the body calls, because it selects where the
  // names are converted.
  return onNames(env, handle, scc::Entry::get, count, files,
                 [](SccInterface& record, scc::Long n, char** names, Marshalling&) {
                   return record.getFiles(n, names, 0);
                 });
}

JNIEXPORT jlong JNICALL SCC_NATIVE(checkout)(JNIEnv* env, jclass, jlong handle, jlong count,
                                             jobjectArray files, jstring comment) {
  return onNames(env, handle, scc::Entry::checkout, count, files,
                 [&](SccInterface& record, scc::Long n, char** names, Marshalling& marshalling) {
                   // Converted only once the count has been accepted, so a refused call never
                   // touches the comment. Capturing `env` and `comment` by reference is sound
                   // because onNames runs the body before it returns.
                   NativeString text(env, comment, marshalling);
                   return record.checkout(n, names, text.get(), 0);
                 });
}

JNIEXPORT jlong JNICALL SCC_NATIVE(checkin)(JNIEnv* env, jclass, jlong handle, jlong count,
                                            jobjectArray files, jstring comment) {
  return onNames(env, handle, scc::Entry::checkin, count, files,
                 [&](SccInterface& record, scc::Long n, char** names, Marshalling& marshalling) {
                   NativeString text(env, comment, marshalling);
                   return record.checkin(n, names, text.get(), 0);
                 });
}

JNIEXPORT jlong JNICALL SCC_NATIVE(uncheckout)(JNIEnv* env, jclass, jlong handle, jlong count,
                                               jobjectArray files) {
  return onNames(env, handle, scc::Entry::uncheckout, count, files,
                 [](SccInterface& record, scc::Long n, char** names, Marshalling&) {
                   return record.uncheckout(n, names, 0);
                 });
}

JNIEXPORT jlong JNICALL SCC_NATIVE(add)(JNIEnv* env, jclass, jlong handle, jlong count,
                                        jobjectArray files, jstring comment) {
  return onNames(env, handle, scc::Entry::add, count, files,
                 [&](SccInterface& record, scc::Long n, char** names, Marshalling& marshalling) {
                   NativeString text(env, comment, marshalling);
                   // One option word per file, all 0.
                   std::vector<scc::Long> fileFlags(static_cast<std::size_t>(n) + 1, 0);
                   // The vector holds n + 1 words, so data() points at a real element even when n
                   // is 0; for 3 files it holds 4 words, the last one spare. If it cannot be
                   // allocated, the guard gives -15 and the provider's add is not reached.
                   return record.add(n, names, text.get(), fileFlags.data());
                 });
}

JNIEXPORT jlong JNICALL SCC_NATIVE(remove)(JNIEnv* env, jclass, jlong handle, jlong count,
                                           jobjectArray files, jstring comment) {
  return onNames(env, handle, scc::Entry::remove, count, files,
                 [&](SccInterface& record, scc::Long n, char** names, Marshalling& marshalling) {
                   NativeString text(env, comment, marshalling);
                   // One option word serves the whole call here, where add takes an array with a
                   // word per file.
                   return record.remove(n, names, text.get(), 0);
                 });
}

JNIEXPORT jlong JNICALL SCC_NATIVE(diff)(JNIEnv* env, jclass, jlong handle, jstring file) {
  return onName(env, handle, file,
                [](SccInterface& record, const char* name) { return record.diff(name, 0); });
}

JNIEXPORT jlong JNICALL SCC_NATIVE(history)(JNIEnv* env, jclass, jlong handle, jlong count,
                                            jobjectArray files) {
  return onNames(env, handle, scc::Entry::history, count, files,
                 [](SccInterface& record, scc::Long n, char** names, Marshalling&) {
                   return record.history(n, names, 0);
                 });
}

JNIEXPORT jlong JNICALL SCC_NATIVE(properties)(JNIEnv* env, jclass, jlong handle, jstring file) {
  return onName(env, handle, file,
                [](SccInterface& record, const char* name) { return record.properties(name); });
}

JNIEXPORT jintArray JNICALL SCC_NATIVE(queryInfo)(JNIEnv* env, jclass, jlong handle, jlong count,
                                                  jobjectArray files) {
  // Written out rather than built on onNames because the result is an array: an unknown handle, a
  // refused count or an exception gives null, not -15.
  return onRecord<jintArray>(handle, nullptr, [&](SccInterface& record) -> jintArray {
    Marshalling marshalling;
    NativeStringArray names(env, files, marshalling, record.lendNames(scc::Entry::queryInfo));
    scc::Long n = lowWord(count);
    if (!names.holds(n)) return nullptr;
    names.place(n);
    // A status the provider does not write reads as "could not be obtained".
    std::vector<scc::Long> statuses(static_cast<std::size_t>(n) + 1, scc::SCC_STATUS_INVALID);
    // The return value is dropped, so a failing call still yields an array, in which entries that
    // were not written keep SCC_STATUS_INVALID.
    record.queryInfo(n, names.data(), statuses.data());
    // An uninitialized provider was asked nothing: there are no statuses.
    if (record.uninitialized()) return nullptr;
    // Sized n, not n + 1, so the spare status word stays behind; a count of 0 gives an empty
    // array, which Java can tell from null.
    jintArray result = env->NewIntArray(n);
    // The JVM's OutOfMemoryError is pending here and is thrown once the native returns.
    if (result == nullptr) return nullptr;
    // The cast below copies the words as they lie in memory, which needs both types to have the
    // same size.
    static_assert(sizeof(jint) == sizeof(scc::Long), "a status word is a jint");
    env->SetIntArrayRegion(result, 0, n, reinterpret_cast<const jint*>(statuses.data()));
    return result;
  });
}

JNIEXPORT jlong JNICALL SCC_NATIVE(runScc)(JNIEnv* env, jclass, jlong handle, jlong count,
                                           jobjectArray files) {
  return onNames(env, handle, scc::Entry::runScc, count, files,
                 [](SccInterface& record, scc::Long n, char** names, Marshalling&) {
                   return record.runScc(n, names);
                 });
}

JNIEXPORT jlong JNICALL SCC_NATIVE(getCommandOptions)(JNIEnv*, jclass, jlong handle,
                                                      jlong command) {
  return onRecord<jlong>(handle, kNonSpecificError, [&](SccInterface& record) -> jlong {
    // No text is converted, so no Marshalling is needed; the command number is narrowed to its low
    // 32 bits just as the counts are.
    return widen(record.getCommandOptions(lowWord(command)));
  });
}

JNIEXPORT jlong JNICALL SCC_NATIVE(checkCommandOptions)(JNIEnv*, jclass, jlong handle,
                                                        jlong command) {
  return onRecord<jlong>(handle, kNonSpecificError, [&](SccInterface& record) -> jlong {
    return widen(record.checkCommandOptions(lowWord(command)));
  });
}

}  // extern "C"
