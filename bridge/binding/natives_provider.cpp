// SPDX-License-Identifier: Apache-2.0
// Natives that find, start and describe a provider, and switch tracing.
#include <new>
#include <string>
#include <vector>

#include "bridge/binding/handles.h"
#include "bridge/binding/java_arrays.h"
#include "bridge/binding/scoped.h"
#include "bridge/provider/scc_interface.h"
#include "core/provider_registry.h"
#include "platform/locale.h"
#include "revbridge_natives.h"

extern "C" {

// Turns a provider key into a live record behind a jlong handle and serves Java's questions about
// it. initialize creates and starts the record and returns its handle, or 0 on failure; the
// natives that take a handle reach the record through onRecord. getProviders and getProviderKey
// need no handle, because they ask the registry of installed providers, so Java can call them
// first to choose a key for initialize.
JNIEXPORT jlong JNICALL SCC_NATIVE(initialize)(JNIEnv* env, jclass, jstring providerKey) {
  return guarded<jlong>(0, [&]() -> jlong {
    // Runs before the record is built, so that the provider's start-up already sees the chosen
    // locale.
    platform::selectUserDefaultLocale();
    SccInterface* record;
    if (providerKey != nullptr) {
      ScopedUtfChars key(env, providerKey);
      // Without its bytes the key is unknown, and the JVM has an exception
      // pending: nothing is loaded, least of all the default provider.
      if (key.get() == nullptr) return 0;
      record = new (std::nothrow) SccInterface(key.get());
    } else {
      record = new (std::nothrow) SccInterface();
    }
    if (record == nullptr) return 0;
    // The handle is issued only after the provider has started. From then on the record must
    // outlive this call, so it is deleted below only when no handle came out.
    jlong handle = record->initializeProvider() == scc::SCC_OK ? issueHandle(record) : 0;
    if (handle == 0) delete record;
    return handle;
  });
}

JNIEXPORT jlong JNICALL SCC_NATIVE(uninitialize)(JNIEnv*, jclass, jlong handle) {
  return onRecordFacts<jlong>(handle, kNonSpecificError, [&](SccInterface& record) -> jlong {
    return widen(record.uninitializeProvider());
  });
}

JNIEXPORT jlong JNICALL SCC_NATIVE(getVersion)(JNIEnv*, jclass, jlong handle) {
  return onRecordFacts<jlong>(handle, kNonSpecificError, [&](SccInterface& record) -> jlong {
    return widen(record.providerVersion());
  });
}

JNIEXPORT jstring JNICALL SCC_NATIVE(getSCCName)(JNIEnv* env, jclass, jlong handle) {
  return onRecordFacts<jstring>(handle, nullptr, [&](SccInterface& record) -> jstring {
    return env->NewStringUTF(record.providerName());
  });
}

JNIEXPORT jlong JNICALL SCC_NATIVE(getCapabilities)(JNIEnv*, jclass, jlong handle) {
  return onRecordFacts<jlong>(handle, kNonSpecificError, [&](SccInterface& record) -> jlong {
    return widen(record.capabilities());
  });
}

// Null stands for a failed registry query or a failed array, whereas a successful query without
// names asks for an array of length 0.
JNIEXPORT jobjectArray JNICALL SCC_NATIVE(getProviders)(JNIEnv* env, jclass) {
  return guarded<jobjectArray>(nullptr, [&]() -> jobjectArray {
    std::vector<std::string> names;
    if (!installedProviders(&names)) return nullptr;
    jobjectArray array = newStringArray(env, static_cast<jsize>(names.size()), false);
    if (array == nullptr) return nullptr;
    for (std::size_t i = 0; i < names.size(); ++i) {
      jstring name = env->NewStringUTF(names[i].c_str());
      // A failed store abandons the whole array, so Java does not get a partly filled one.
      if (!storeElement(env, array, static_cast<jsize>(i), name)) return nullptr;
    }
    return array;
  });
}

JNIEXPORT jstring JNICALL SCC_NATIVE(getProviderKey)(JNIEnv* env, jclass, jstring displayName) {
  return guarded<jstring>(nullptr, [&]() -> jstring {
    if (displayName == nullptr) return nullptr;
    ScopedUtfChars name(env, displayName);
    std::string key;
    // The null test has to stand first, since the lookup reads the name's bytes.
    if (name.get() == nullptr || !providerKey(name.get(), &key)) return nullptr;
    return env->NewStringUTF(key.c_str());
  });
}

JNIEXPORT void JNICALL SCC_NATIVE(setTracing)(JNIEnv* env, jclass, jlong handle, jint level,
                                              jstring traceFile) {
  if (traceFile == nullptr) return;
  onRecordFacts(handle, [&](SccInterface& record) {
    ScopedUtfChars file(env, traceFile);
    if (file.get() == nullptr) return;
    record.setTracing(level, file.get());
  });
}

}  // extern "C"
