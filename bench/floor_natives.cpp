// SPDX-License-Identifier: Apache-2.0
// The floor the bridge is measured against: raw JNI natives of
// revbench.Floor that do the least a correct caller of the same provider
// must.  Each string is taken with GetStringRegion, converted with wcstombs
// in the user's locale (set for the process once, at open), and the entry
// point is called through a pointer looked up once.  No trace, no handle
// checks, no guards.
#include <dlfcn.h>
#include <jni.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <vector>

#include "revbridge/scc_api.h"

namespace {

// A floor holds one loaded provider: open fills in the library, the context and the entry points,
// and the later natives reach them through the handle, which is this record's address. Each call
// converts its names, calls the provider straight through the stored pointer and converts the
// result back. The callbacks run inside those calls: populated fills keep and remove, which own
// their malloc'd texts, while textOut adds to a list outside the record.
struct Floor {
  void* library = nullptr;
  void* context = nullptr;
  scc::SccGetVersionProc getVersion = nullptr;
  scc::SccCommentedFilesProc checkout = nullptr;
  scc::SccFilesProc history = nullptr;
  scc::SccQueryInfoProc queryInfo = nullptr;
  scc::SccPopulateListProc populateList = nullptr;
  scc::Options options[scc::kCommandSlots] = {};
  std::vector<char*> keep;
  std::vector<char*> remove;
  jclass stringClass = nullptr;
};

// One list for the whole process: the text-out callback receives just a text and a type, so it
// cannot tell which floor a message belongs to. The static is built at the first call.
std::vector<char*>& messages() {
  static std::vector<char*> list;
  return list;
}

template <typename Proc>
Proc lookUp(void* library, const char* name) {
  return reinterpret_cast<Proc>(dlsym(library, name));
}

Floor* floorOf(jlong handle) {
  return reinterpret_cast<Floor*>(static_cast<std::intptr_t>(handle));
}

// A malloc'd text that release frees later. The count n includes the terminator, so the second
// memcpy ends the copy: "1 " and "abc" give 2 + 4 = 6 bytes.
char* copyOf(const char* text, const char* prefix) {
  std::size_t p = std::strlen(prefix);
  std::size_t n = std::strlen(text) + 1;
  auto* copy = static_cast<char*>(std::malloc(p + n));
  std::memcpy(copy, prefix, p);
  std::memcpy(copy + p, text, n);
  return copy;
}

scc::Long PLATFORM_CDECL textOut(const char* text, scc::Long type) {
  // The text is copied because the provider's pointer need not outlive the callback. Messages of
  // type 5 are dropped.
  if (text != nullptr && type != 5) messages().push_back(copyOf(text, "1 "));
  return 0;
}

scc::Bool PLATFORM_CDECL populated(void* data, scc::Bool keep, scc::Long, const char* name) {
  // The data pointer is the floor that populateList passed as caller data; a nonzero keep selects
  // its keep list, zero its remove list.
  auto* floor = static_cast<Floor*>(data);
  if (name != nullptr) (keep != 0 ? floor->keep : floor->remove).push_back(copyOf(name, ""));
  return 1;
}

// The names of a String[] in the locale's encoding, in one block.
class Names {
 public:
  // Converts each string through two stack buffers, UTF-16 units and then wide characters, into
  // one growing block. The entry array has one slot more than count, for the closing null.
  Names(JNIEnv* env, jobjectArray array, jint count)
      : entries_(static_cast<char**>(
            std::malloc((static_cast<std::size_t>(count) + 1) * sizeof(char*)))) {
    std::size_t most = MB_CUR_MAX;
    std::size_t used = 0;
    jchar units[512];
    wchar_t wide[512];
    for (jint i = 0; i < count; ++i) {
      auto s = static_cast<jstring>(env->GetObjectArrayElement(array, i));
      jsize length = env->GetStringLength(s);
      env->GetStringRegion(s, 0, length, units);
      env->DeleteLocalRef(s);
      jsize n = 0;
      for (jsize k = 0; k < length; ++k, ++n) {
        char32_t c = units[k];
        // Joins a surrogate pair into one character, as wchar_t is 32 bits wide here: D83D DE00
        // gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The ++k consumes the second unit, so n
        // can end up smaller than length.
        if (c >= 0xD800 && c <= 0xDBFF && k + 1 < length) {
          c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<char32_t>(units[++k]) - 0xDC00);
        }
        wide[n] = static_cast<wchar_t>(c);
      }
      wide[n] = L'\0';
      // The longest result possible plus a terminator: 10 units at 4 bytes each need 41. Reserving
      // by the worst case means the text is converted once, with no pass to measure it.
      std::size_t room = static_cast<std::size_t>(length) * most + 1;
      if (used + room > capacity_) {
        // Doubling what is needed keeps the number of reallocations small when there are many
        // names.
        capacity_ = (used + room) * 2;
        bytes_ = static_cast<char*>(std::realloc(bytes_, capacity_));
      }
      std::size_t written = std::wcstombs(bytes_ + used, wide, room);
      // Offsets for now: the block may still move.
      entries_[i] = reinterpret_cast<char*>(used);
      // The count from wcstombs leaves out the terminator, so one more is added: after "a.c" at
      // offset 0 the next name starts at 4.
      used += written + 1;
    }
    // The block has its final address now, so each offset becomes a pointer into it.
    for (jint i = 0; i < count; ++i)
      entries_[i] = bytes_ + reinterpret_cast<std::size_t>(entries_[i]);
    entries_[count] = nullptr;
  }
  ~Names() {
    std::free(bytes_);
    std::free(entries_);
  }
  // A copy would free the same two blocks a second time.
  Names(const Names&) = delete;
  Names& operator=(const Names&) = delete;
  char** data() { return entries_; }

 private:
  char** entries_;
  char* bytes_ = nullptr;
  std::size_t capacity_ = 0;
};

jstring toJava(JNIEnv* env, const char* text) {
  std::size_t n = std::strlen(text);
  wchar_t wide[512];
  // Twice the size of wide, since one character above 0xFFFF takes two units.
  jchar units[1024];
  std::size_t chars = std::mbstowcs(wide, text, n);
  std::size_t count = 0;
  for (std::size_t i = 0; i < chars; ++i) {
    auto c = static_cast<char32_t>(wide[i]);
    if (c >= 0x10000) {
      // Splits the character into a surrogate pair: 0x1F600 less 0x10000 is 0xF600, whose upper
      // bits 0x3D give D83D and whose lower ten bits 0x200 give DE00.
      c -= 0x10000;
      units[count++] = static_cast<jchar>(0xD800 + (c >> 10));
      units[count++] = static_cast<jchar>(0xDC00 + (c & 0x3FF));
    } else {
      units[count++] = static_cast<jchar>(c);
    }
  }
  return env->NewString(units, static_cast<jsize>(count));
}

jobjectArray toJavaArray(JNIEnv* env, Floor& floor, const std::vector<char*>& texts) {
  auto count = static_cast<jsize>(texts.size());
  jobjectArray array = env->NewObjectArray(count, floor.stringClass, nullptr);
  for (jsize i = 0; i < count; ++i) {
    jstring s = toJava(env, texts[static_cast<std::size_t>(i)]);
    env->SetObjectArrayElement(array, i, s);
    // Dropped in each round, so that a long list needs no more local references than a short one.
    env->DeleteLocalRef(s);
  }
  return array;
}

void release(std::vector<char*>& texts) {
  for (char* text : texts) std::free(text);
  // Clearing keeps the vector's capacity, so the next fill need not allocate the array of pointers
  // again; reset is what gives it back.
  texts.clear();
}

}  // namespace

extern "C" {

JNIEXPORT jlong JNICALL Java_revbench_Floor_open(JNIEnv* env, jclass, jstring path) {
  // Must come before any conversion: MB_CUR_MAX, wcstombs and mbstowcs all follow this locale.
  std::setlocale(LC_ALL, "");
  const char* file = env->GetStringUTFChars(path, nullptr);
  auto* floor = new Floor;
  // RTLD_NOW binds the library's functions at load, so no measured call pays for resolving them.
  floor->library = dlopen(file, RTLD_NOW);
  env->ReleaseStringUTFChars(path, file);
  if (floor->library == nullptr) return 0;
  auto initialize = lookUp<scc::SccInitializeProc>(floor->library, "SccInitialize");
  auto open = lookUp<scc::SccOpenProjectProc>(floor->library, "SccOpenProject");
  floor->getVersion = lookUp<scc::SccGetVersionProc>(floor->library, "SccGetVersion");
  floor->checkout = lookUp<scc::SccCommentedFilesProc>(floor->library, "SccCheckout");
  floor->history = lookUp<scc::SccFilesProc>(floor->library, "SccHistory");
  floor->queryInfo = lookUp<scc::SccQueryInfoProc>(floor->library, "SccQueryInfo");
  floor->populateList = lookUp<scc::SccPopulateListProc>(floor->library, "SccPopulateList");
  char name[scc::kTextSize] = {};
  char label[scc::kTextSize] = {};
  scc::Long caps = 0, checkoutComment = 0, comment = 0;
  // The provider stores its context in the floor here; the project and file calls below pass it
  // back.
  initialize(&floor->context, nullptr, scc::kCallerName, name, &caps, label, &checkoutComment,
             &comment);
  char user[scc::kTextSize] = "u", project[scc::kTextSize] = "p", local[scc::kTextSize] = "/l",
       aux[scc::kTextSize] = "";
  // Registers textOut, through which the messages of later calls arrive. The names are writable
  // arrays because the entry point takes them as char*.
  open(floor->context, nullptr, user, project, local, aux, "", textOut, 0);
  // The reference from FindClass ends when this native returns; the global one stays valid for
  // toJavaArray in later calls.
  floor->stringClass = static_cast<jclass>(env->NewGlobalRef(env->FindClass("java/lang/String")));
  return static_cast<jlong>(reinterpret_cast<std::intptr_t>(floor));
}

JNIEXPORT jlong JNICALL Java_revbench_Floor_getVersion(JNIEnv*, jclass, jlong handle) {
  return floorOf(handle)->getVersion();
}

JNIEXPORT jlong JNICALL Java_revbench_Floor_checkout(JNIEnv* env, jclass, jlong handle, jint count,
                                                     jobjectArray files, jstring comment) {
  Floor& floor = *floorOf(handle);
  // Owns the converted names until the function returns, which is after the provider has finished
  // with them.
  Names names(env, files, count);
  jchar units[512];
  wchar_t wide[512];
  jsize length = env->GetStringLength(comment);
  env->GetStringRegion(comment, 0, length, units);
  for (jsize k = 0; k < length; ++k) wide[k] = units[k];
  wide[length] = L'\0';
  char text[2048];
  std::wcstombs(text, wide, sizeof text);
  return floor.checkout(floor.context, nullptr, count, names.data(), text, 0,
                        floor.options[scc::SCC_COMMAND_CHECKOUT]);
}

JNIEXPORT jlong JNICALL Java_revbench_Floor_history(JNIEnv* env, jclass, jlong handle, jint count,
                                                    jobjectArray files) {
  Floor& floor = *floorOf(handle);
  Names names(env, files, count);
  // Messages the provider sends during this call collect in messages() until getErrList fetches
  // them.
  return floor.history(floor.context, nullptr, count, names.data(), 0,
                       floor.options[scc::SCC_COMMAND_HISTORY]);
}

JNIEXPORT jintArray JNICALL Java_revbench_Floor_queryInfo(JNIEnv* env, jclass, jlong handle,
                                                          jint count, jobjectArray files) {
  Floor& floor = *floorOf(handle);
  Names names(env, files, count);
  // Starts as zeros, so a status that the provider leaves unwritten reads as 0.
  std::vector<jint> statuses(static_cast<std::size_t>(count));
  floor.queryInfo(floor.context, count, names.data(), statuses.data());
  jintArray result = env->NewIntArray(count);
  env->SetIntArrayRegion(result, 0, count, statuses.data());
  return result;
}

JNIEXPORT jobjectArray JNICALL Java_revbench_Floor_getErrList(JNIEnv* env, jclass, jlong handle) {
  jobjectArray array = toJavaArray(env, *floorOf(handle), messages());
  // Only after the array is built, since this frees the texts it was made from. The next
  // getErrList therefore returns just what arrived in between.
  release(messages());
  return array;
}

JNIEXPORT jlong JNICALL Java_revbench_Floor_populateList(JNIEnv* env, jclass, jlong handle,
                                                         jint command, jint count,
                                                         jobjectArray files) {
  Floor& floor = *floorOf(handle);
  // Drops the result of the previous call, so the two lists describe the latest one alone.
  release(floor.keep);
  release(floor.remove);
  Names names(env, files, count);
  std::vector<scc::Long> statuses(static_cast<std::size_t>(count));
  // The floor goes along as caller data, which is how populated finds the lists to fill.
  return floor.populateList(floor.context, command, count, names.data(), populated, &floor,
                            statuses.data(), 0);
}

JNIEXPORT jobjectArray JNICALL Java_revbench_Floor_getPopulateList(JNIEnv* env, jclass,
                                                                   jlong handle, jint which) {
  Floor& floor = *floorOf(handle);
  // The lists stay in place, so both can be fetched after one populateList, in either order and
  // more than once.
  return toJavaArray(env, floor, which != 0 ? floor.keep : floor.remove);
}

// Frees a floor's lists and gives its lists' room back, so that the next
// pass starts as on a new record.
JNIEXPORT void JNICALL Java_revbench_Floor_reset(JNIEnv*, jclass, jlong handle) {
  Floor& floor = *floorOf(handle);
  release(floor.keep);
  release(floor.remove);
  // Swapping with an empty temporary hands it the old storage, which is freed at the end of the
  // statement; clear alone would keep it.
  std::vector<char*>().swap(floor.keep);
  std::vector<char*>().swap(floor.remove);
}

}  // extern "C"
