// SPDX-License-Identifier: Apache-2.0
// Natives that hand the provider's messages and populate lists to Java.
#include <string>
#include <vector>

#include "bridge/binding/handles.h"
#include "bridge/binding/java_arrays.h"
#include "bridge/binding/scoped.h"
#include "bridge/provider/scc_interface.h"
#include "revbridge_natives.h"

extern "C" {

JNIEXPORT jobjectArray JNICALL SCC_NATIVE(getErrList)(JNIEnv* env, jclass, jlong handle) {
  return onRecordFacts<jobjectArray>(handle, nullptr, [&](SccInterface& record) -> jobjectArray {
    MessageBatch messages = record.getErrList();
    return toJavaStringArray(env, messages.texts(), messages.count());
  });
}

JNIEXPORT jlong JNICALL SCC_NATIVE(populateList)(JNIEnv* env, jclass, jlong handle, jlong command,
                                                 jlong count, jobjectArray files) {
  return onRecord<jlong>(handle, kNonSpecificError, [&](SccInterface& record) -> jlong {
    Marshalling marshalling;
    NativeStringArray names(env, files, marshalling, record.lendNames(scc::Entry::populateList));
    scc::Long n = lowWord(count);
    if (!names.holds(n)) return kNonSpecificError;
    names.place(n);
    std::vector<scc::Long> statuses(static_cast<std::size_t>(n) + 1, 0);
    return widen(record.populateList(lowWord(command), n, names.data(), statuses.data(), 0));
  });
}

JNIEXPORT jobjectArray JNICALL SCC_NATIVE(getPopulateList)(JNIEnv* env, jclass, jlong handle,
                                                           jlong which) {
  return onRecord<jobjectArray>(handle, nullptr, [&](SccInterface& record) -> jobjectArray {
    record.getListNumber(lowWord(which));
    const std::vector<std::string>* list = record.getList(lowWord(which));
    if (list == nullptr) return nullptr;
    return toJavaStringArray(env, *list);
  });
}

}  // extern "C"
