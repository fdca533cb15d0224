// SPDX-License-Identifier: Apache-2.0
// The natives of revbridge.dll as a JVM finds them: by their exported JNI
// names, which on 32-bit Windows carry the standard-call decoration
// "_name@N", N being the bytes of all arguments.  N is worked out here from
// the C++ type each native is called through, so a native exported with
// another argument size is not found, and one with another calling
// convention would unbalance the stack of the loops that call it.
#pragma once

#include <jni.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace host {

// Bytes an argument takes on the 32-bit stack: whole 4-byte words.
template <typename T>
constexpr std::size_t stackBytes() {
  return (sizeof(T) + 3) / 4 * 4;
}

// The exported name of a native of `cls` (as "com/x/Cls") called through a
// function of type JNIEnv*, receiver, Args...
template <typename... Args>
std::string exportName(const std::string& cls, const std::string& method) {
  std::string name = "Java_";
  for (char c : cls) {
    if (c == '/') {
      name += '_';
    } else if (c == '_') {
      name += "_1";
    } else {
      name += c;
    }
  }
  name += '_';
  for (char c : method) {
    if (c == '_') {
      name += "_1";
    } else {
      name += c;
    }
  }
#if defined(_WIN64)
  return name;
#else
  std::size_t bytes = stackBytes<JNIEnv*>() + stackBytes<jobject>();
  ((bytes += stackBytes<Args>()), ...);
  return "_" + name + "@" + std::to_string(bytes);
#endif
}

template <typename Result, typename... Args>
using Native = Result(JNICALL*)(JNIEnv*, jclass, Args...);

template <typename Result, typename... Args>
void resolve(HMODULE library, const std::string& cls, const std::string& method,
             Native<Result, Args...>* out) {
  std::string name = exportName<Args...>(cls, method);
  FARPROC found = GetProcAddress(library, name.c_str());
  if (found == nullptr) {
    std::fprintf(stderr, "native %s not exported\n", name.c_str());
    std::exit(3);
  }
  *out = reinterpret_cast<Native<Result, Args...>>(reinterpret_cast<void*>(found));
}

// The 28 natives of JavaSCCInterface.
struct Bridge {
  Native<jlong, jstring> initialize;
  Native<jlong, jlong> uninitialize;
  Native<jlong, jlong> getVersion;
  Native<jstring, jlong> getSCCName;
  Native<jlong, jlong> getCapabilities;
  Native<jobjectArray> getProviders;
  Native<jstring, jstring> getProviderKey;
  Native<jlong, jlong, jobject> openProject;
  Native<jlong, jlong> closeProject;
  Native<jlong, jlong, jobject, jboolean, jboolean> getProjPath;
  Native<jlong, jlong, jobject, jstring, jstring, jboolean, jboolean> reGetProjPath;
  Native<jlong, jlong, jlong, jobjectArray> getFiles;
  Native<jlong, jlong, jlong, jobjectArray, jstring> checkout;
  Native<jlong, jlong, jlong, jobjectArray, jstring> checkin;
  Native<jlong, jlong, jlong, jobjectArray> uncheckout;
  Native<jlong, jlong, jlong, jobjectArray, jstring> add;
  Native<jlong, jlong, jlong, jobjectArray, jstring> remove;
  Native<jlong, jlong, jstring> diff;
  Native<jlong, jlong, jlong, jobjectArray> history;
  Native<jlong, jlong, jstring> properties;
  Native<jintArray, jlong, jlong, jobjectArray> queryInfo;
  Native<jlong, jlong, jlong, jobjectArray> runScc;
  Native<jlong, jlong, jlong> getCommandOptions;
  Native<jlong, jlong, jlong> checkCommandOptions;
  Native<jlong, jlong, jlong, jlong, jobjectArray> populateList;
  Native<jobjectArray, jlong, jlong> getPopulateList;
  Native<jobjectArray, jlong> getErrList;
  Native<void, jlong, jint, jstring> setTracing;

  HMODULE library = nullptr;

  // Loads the DLL from `path` as System.loadLibrary would, and resolves all
  // natives; a missing one ends the program.
  explicit Bridge(const std::string& path) {
    library = LoadLibraryA(path.c_str());
    if (library == nullptr) {
      std::fprintf(stderr, "cannot load %s (error %lu)\n", path.c_str(), GetLastError());
      std::exit(3);
    }
    const std::string cls = "com/obrek/vantae/managedprojects/scci/JavaSCCInterface";
    resolve(library, cls, "_initialize", &initialize);
    resolve(library, cls, "_uninitialize", &uninitialize);
    resolve(library, cls, "_getVersion", &getVersion);
    resolve(library, cls, "_getSCCName", &getSCCName);
    resolve(library, cls, "_getCapabilities", &getCapabilities);
    resolve(library, cls, "_getProviders", &getProviders);
    resolve(library, cls, "_getProviderKey", &getProviderKey);
    resolve(library, cls, "_openProject", &openProject);
    resolve(library, cls, "_closeProject", &closeProject);
    resolve(library, cls, "_getProjPath", &getProjPath);
    resolve(library, cls, "_reGetProjPath", &reGetProjPath);
    resolve(library, cls, "_getFiles", &getFiles);
    resolve(library, cls, "_checkout", &checkout);
    resolve(library, cls, "_checkin", &checkin);
    resolve(library, cls, "_uncheckout", &uncheckout);
    resolve(library, cls, "_add", &add);
    resolve(library, cls, "_remove", &remove);
    resolve(library, cls, "_diff", &diff);
    resolve(library, cls, "_history", &history);
    resolve(library, cls, "_properties", &properties);
    resolve(library, cls, "_queryInfo", &queryInfo);
    resolve(library, cls, "_runScc", &runScc);
    resolve(library, cls, "_getCommandOptions", &getCommandOptions);
    resolve(library, cls, "_checkCommandOptions", &checkCommandOptions);
    resolve(library, cls, "_populateList", &populateList);
    resolve(library, cls, "_getPopulateList", &getPopulateList);
    resolve(library, cls, "_getErrList", &getErrList);
    resolve(library, cls, "_setTracing", &setTracing);
  }
};

}  // namespace host
