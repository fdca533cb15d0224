// SPDX-License-Identifier: Apache-2.0
// The natives of com.obrek.vantae.managedprojects.Utility.
//
// Strings are taken from Java as their UTF-16 code units and given back the
// same way, so text outside ASCII reaches the host intact (host.h).  A null
// name or path, or a string that cannot be read, finds nothing: null or -1.
// No native raises a Java exception of its own; an allocation failure of the
// JVM is left pending as the JVM raised it.
#include <jni.h>

#include <new>
#include <optional>
#include <string>
#include <vector>

#include "host.h"
#include "revutil_natives.h"

namespace {

// The UTF-16 code units of a Java string, or nothing for null.
std::optional<std::u16string> fromJava(JNIEnv* env, jstring text) {
  if (text == nullptr) {
    return std::nullopt;
  }
  const jsize length = env->GetStringLength(text);
  std::vector<jchar> units(static_cast<std::size_t>(length) + 1U);
  env->GetStringRegion(text, 0, length, units.data());
  if (env->ExceptionCheck() == JNI_TRUE) {
    return std::nullopt;
  }
  std::u16string result;
  result.reserve(static_cast<std::size_t>(length));
  for (jsize i = 0; i < length; ++i) {
    result.push_back(static_cast<char16_t>(units[static_cast<std::size_t>(i)]));
  }
  return result;
}

jstring toJava(JNIEnv* env, const std::u16string& text) {
  std::vector<jchar> units;
  units.reserve(text.size() + 1U);
  for (const char16_t unit : text) {
    units.push_back(static_cast<jchar>(unit));
  }
  units.push_back(0);
  return env->NewString(units.data(), static_cast<jsize>(text.size()));
}

}  // namespace

extern "C" {

JNIEXPORT jstring JNICALL UTILITY_NATIVE(getenvNative)(JNIEnv* env, jclass, jstring name) {
  try {
    const std::optional<std::u16string> key = fromJava(env, name);
    if (!key) {
      return nullptr;
    }
    const std::optional<std::u16string> value = revutil::environmentValue(*key);
    if (!value) {
      return nullptr;
    }
    return toJava(env, *value);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

JNIEXPORT jint JNICALL UTILITY_NATIVE(chmodNative)(JNIEnv* env, jclass, jstring path,
                                                   jint /* never read */) {
  try {
    const std::optional<std::u16string> file = fromJava(env, path);
    if (!file) {
      return -1;
    }
    return revutil::makeWritable(*file) ? 0 : -1;
  } catch (const std::bad_alloc&) {
    return -1;
  }
}

}  // extern "C"
