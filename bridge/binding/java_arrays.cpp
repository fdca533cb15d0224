// SPDX-License-Identifier: Apache-2.0
#include "bridge/binding/java_arrays.h"

#include "bridge/binding/marshalling.h"
#include "bridge/binding/scoped.h"

jobjectArray newStringArray(JNIEnv* env, jsize count, bool filled) {
  LocalRef<jclass> stringClass(env, env->FindClass("java/lang/String"));
  if (stringClass.get() == nullptr) return nullptr;
  if (!filled) return env->NewObjectArray(count, stringClass.get(), nullptr);
  LocalRef<jstring> empty(env, env->NewStringUTF(""));
  if (empty.get() == nullptr) return nullptr;
  return env->NewObjectArray(count, stringClass.get(), empty.get());
}

jobjectArray toJavaStringArray(JNIEnv* env, char* const* texts, std::int32_t count) {
  // The "" of a new array stays only where a text is null; when every
  // element is set, the array need not be filled first.
  bool anyNull = false;
  for (std::int32_t i = 0; i < count && !anyNull; ++i) anyNull = texts[i] == nullptr;
  jobjectArray array = newStringArray(env, count, anyNull);
  if (array == nullptr) return nullptr;
  Marshalling marshalling;
  for (jsize i = 0; i < count; ++i) {
    if (texts[i] == nullptr) continue;
    if (!storeElement(env, array, i, toJavaString(env, texts[i], marshalling))) return nullptr;
  }
  return array;
}

jobjectArray toJavaStringArray(JNIEnv* env, const std::vector<std::string>& texts) {
  auto count = static_cast<jsize>(texts.size());
  jobjectArray array = newStringArray(env, count, false);
  if (array == nullptr) return nullptr;
  Marshalling marshalling;
  for (jsize i = 0; i < count; ++i) {
    const std::string& text = texts[static_cast<std::size_t>(i)];
    if (!storeElement(env, array, i, toJavaString(env, text.c_str(), marshalling))) return nullptr;
  }
  return array;
}

bool storeElement(JNIEnv* env, jobjectArray array, jsize index, jstring element) {
  if (element == nullptr && env->ExceptionCheck()) {
    // The element could not be made: the JVM's exception stays pending for
    // the caller, and the array is let go.
    env->DeleteLocalRef(array);
    return false;
  }
  env->SetObjectArrayElement(array, index, element);
  if (element != nullptr) env->DeleteLocalRef(element);
  return true;
}
