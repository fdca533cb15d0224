// SPDX-License-Identifier: Apache-2.0
// Test support for the revutil tests: the process environment and mode bits
// changed from native code, with the bytes the test gives.
#include <jni.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::string bytesOf(JNIEnv* env, jbyteArray array) {
  const jsize length = env->GetArrayLength(array);
  std::string bytes(static_cast<std::size_t>(length), '\0');
  if (length > 0) {
    env->GetByteArrayRegion(array, 0, length, reinterpret_cast<jbyte*>(&bytes[0]));
  }
  return bytes;
}

}  // namespace

extern "C" {

JNIEXPORT jint JNICALL Java_revtest_util_ProcessEnvironment_setenv(JNIEnv* env, jclass,
                                                                   jbyteArray name,
                                                                   jbyteArray value) {
  return setenv(bytesOf(env, name).c_str(), bytesOf(env, value).c_str(), 1);
}

JNIEXPORT jint JNICALL Java_revtest_util_ProcessEnvironment_unsetenv(JNIEnv* env, jclass,
                                                                     jbyteArray name) {
  return unsetenv(bytesOf(env, name).c_str());
}

// putenv keeps the string itself in the environment, so it is never freed.
JNIEXPORT jint JNICALL Java_revtest_util_ProcessEnvironment_putenv(JNIEnv* env, jclass,
                                                                   jbyteArray entry) {
  const std::string bytes = bytesOf(env, entry);
  char* const kept = static_cast<char*>(std::malloc(bytes.size() + 1U));
  if (kept == nullptr) {
    return -1;
  }
  std::memcpy(kept, bytes.c_str(), bytes.size() + 1U);
  return putenv(kept);
}

JNIEXPORT jint JNICALL Java_revtest_util_ProcessEnvironment_chmod(JNIEnv* env, jclass,
                                                                  jbyteArray path, jint mode) {
  return chmod(bytesOf(env, path).c_str(), static_cast<mode_t>(mode));
}

}  // extern "C"
