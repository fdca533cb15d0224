#include "bridge/binding/marshalling.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/locale.h"

namespace {

jsize lengthOf(JNIEnv* env, jobjectArray a) { return a != nullptr ? env->GetArrayLength(a) : 0; }

}  // namespace

char* toNativeString(JNIEnv* env, jstring s) {
  if (s == nullptr) return nullptr;
  const jchar* chars = env->GetStringChars(s, nullptr);
  if (chars == nullptr) return nullptr;
  auto length = static_cast<std::size_t>(env->GetStringLength(s));
  std::size_t size = length * platform::maxCharBytes() + 1;
  auto* buffer = static_cast<char*>(std::calloc(size, 1));
  if (buffer != nullptr &&
      platform::unitsToMultibyte(buffer, size, chars, length) == platform::kConversionFailed) {
    std::free(buffer);
    buffer = nullptr;
  }
  env->ReleaseStringChars(s, chars);
  return buffer;
}

jstring toJavaString(JNIEnv* env, const char* s) {
  if (s == nullptr) return nullptr;
  std::size_t n = std::strlen(s);
  std::vector<std::uint16_t> units(2 * n + 1);
  std::size_t count = platform::multibyteToUnits(units.data(), s, n);
  if (count == platform::kConversionFailed) return nullptr;
  return env->NewString(units.data(), static_cast<jsize>(count));
}

char** toNativeStringArray(JNIEnv* env, jobjectArray a) {
  jsize count = lengthOf(env, a);
  // One slot more than needed, so an empty array is a block of its own too.
  auto* entries =
      static_cast<char**>(std::calloc(static_cast<std::size_t>(count) + 1, sizeof(char*)));
  if (entries == nullptr) return nullptr;
  for (jsize i = 0; i < count; ++i) {
    auto element = static_cast<jstring>(env->GetObjectArrayElement(a, i));
    if (element == nullptr) continue;
    entries[i] = toNativeString(env, element);
    // Each element's reference goes as soon as it is converted, so a large
    // array needs no more local references than a small one.
    env->DeleteLocalRef(element);
  }
  return entries;
}

void freeNativeStringArray(JNIEnv* env, jobjectArray a, char** entries) {
  if (entries == nullptr) return;
  jsize count = lengthOf(env, a);
  for (jsize i = 0; i < count; ++i) std::free(entries[i]);
  std::free(entries);
}
