// SPDX-License-Identifier: Apache-2.0
#include "bridge/binding/marshalling.h"

#include <cstring>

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

namespace {

// Bytes a stage holds before they move on: little enough to stay in the
// processor's nearest cache (4 KiB measured slower, larger sizes no faster:
// docs/performance.md).
constexpr std::size_t kStageBytes = std::size_t{16} << 10;

void moveStage(platform::TextBuffer<char>& stage, platform::TextBuffer<char>& bytes) {
  if (stage.size() == 0) return;
  bytes.reserve(bytes.size() + stage.size());
  std::memcpy(bytes.data() + bytes.size(), stage.data(), stage.size());
  bytes.resize(bytes.size() + stage.size());
  stage.clear();
}

}  // namespace

void toNativeStringArray(JNIEnv* env, jobjectArray a, jsize length, Marshalling& marshalling,
                         platform::TextBuffer<char>& bytes, platform::TextBuffer<char*>& entries,
                         platform::TextBuffer<std::size_t>& starts,
                         platform::TextBuffer<char>* stage) {
  auto count = static_cast<std::size_t>(length);
  constexpr std::size_t kLikelyRoom = std::size_t{64} << 20;
  platform::TextBuffer<char>& into = stage != nullptr ? *stage : bytes;
  // Where each entry starts in `bytes`; the addresses are known only once
  // the block has stopped growing.  A null entry keeps a NUL of its own.
  starts.reserve(count + 1);
  entries.reserve(count + 1);
  char** converted = entries.data();
  static char convertedMark;
  for (std::size_t i = 0; i < count; ++i) {
    // Each element's reference goes as soon as it is converted, so a large
    // array needs no more local references than a small one.
    LocalRef<jstring> element(
        env, static_cast<jstring>(env->GetObjectArrayElement(a, static_cast<jsize>(i))));
    std::size_t start = into.size();
    starts.data()[i] = stage != nullptr ? bytes.size() + start : start;
    bool done = toNativeString(env, element.get(), marshalling, into);
    // Marked for now: the addresses come at the end.
    converted[i] = done ? &convertedMark : nullptr;
    if (!done) {
      into.reserve(start + 1);
      into.data()[start] = '\0';
      into.resize(start + 1);
    }
    // Names of one array tend to be alike: room for all of them as long as
    // the first saves growing the block step by step (within a bound, in
    // case the first is much longer than the rest).
    if (i == 0 && count > 1) {
      std::size_t first = stage != nullptr ? stage->size() : bytes.size();
      std::size_t likely = first < kLikelyRoom / count ? first * count : kLikelyRoom;
      bytes.reserve(likely);
      if (stage != nullptr) stage->reserve((likely < kStageBytes ? likely : kStageBytes) + first);
    }
    if (stage != nullptr && stage->size() >= kStageBytes) moveStage(*stage, bytes);
  }
  if (stage != nullptr) moveStage(*stage, bytes);
  starts.data()[count] = bytes.size();
  starts.resize(count + 1);
  for (std::size_t i = 0; i < count; ++i) {
    if (converted[i] != nullptr) converted[i] = bytes.data() + starts.data()[i];
  }
  converted[count] = nullptr;
  entries.resize(count + 1);
}
