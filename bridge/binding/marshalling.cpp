// SPDX-License-Identifier: Apache-2.0
#include "bridge/binding/marshalling.h"

#include <cstring>
#include <limits>

#include "bridge/binding/scoped.h"

bool toNativeString(JNIEnv* env, jstring s, Marshalling& marshalling,
                    platform::TextBuffer<char>& out) {
  if (s == nullptr) return false;
  jsize length = env->GetStringLength(s);
  auto count = static_cast<std::size_t>(length);
  marshalling.units.reserve(count);
  // A copy of the characters, so that there is nothing to give back and no
  // block of the JVM's to free on any path.
  env->GetStringRegion(s, 0, length, marshalling.units.data());
  return marshalling.conversions.appendMultibyte(out, marshalling.units.data(), count);
}

jstring toJavaString(JNIEnv* env, const char* s, Marshalling& marshalling) {
  if (s == nullptr) return nullptr;
  if (!marshalling.conversions.toUnits(marshalling.units, s, std::strlen(s))) return nullptr;
  return env->NewString(marshalling.units.data(), static_cast<jsize>(marshalling.units.size()));
}

void toNativeStringArray(JNIEnv* env, jobjectArray a, jsize length, Marshalling& marshalling,
                         platform::TextBuffer<char>& bytes, platform::TextBuffer<char*>& entries) {
  auto count = static_cast<std::size_t>(length);
  constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
  constexpr std::size_t kLikelyRoom = std::size_t{64} << 20;
  // Where each entry starts in `bytes`; the addresses are known only once
  // the block has stopped growing.
  platform::LocalTextBuffer<std::size_t, 16> starts;
  starts.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    // Each element's reference goes as soon as it is converted, so a large
    // array needs no more local references than a small one.
    LocalRef<jstring> element(
        env, static_cast<jstring>(env->GetObjectArrayElement(a, static_cast<jsize>(i))));
    std::size_t start = bytes.size();
    starts.data()[i] = toNativeString(env, element.get(), marshalling, bytes) ? start : kNone;
    // Names of one array tend to be alike: room for all of them as long as
    // the first saves growing the block step by step (within a bound, in
    // case the first is much longer than the rest).
    if (i == 0 && count > 1) {
      bytes.reserve(bytes.size() < kLikelyRoom / count ? bytes.size() * count : kLikelyRoom);
    }
  }
  entries.reserve(count + 1);
  for (std::size_t i = 0; i < count; ++i) {
    std::size_t start = starts.data()[i];
    entries.data()[i] = start != kNone ? bytes.data() + start : nullptr;
  }
  entries.data()[count] = nullptr;
  entries.resize(count + 1);
}
