// SPDX-License-Identifier: Apache-2.0
// Natives that open, close and locate the provider's project.
#include "bridge/binding/handles.h"
#include "bridge/binding/project_object.h"
#include "bridge/binding/scoped.h"
#include "bridge/provider/scc_interface.h"
#include "revbridge_natives.h"

#include <cstring>

namespace {

// The four per-call project buffers, each starting empty.
struct ProjectBuffers {
  // A getter that is missing or returns overlong text leaves its buffer untouched, so the zero
  // fill is what makes the provider see an empty string in those cases.
  char user[scc::kTextSize] = {};
  char projectName[scc::kTextSize] = {};
  char localPath[scc::kTextSize] = {};
  char auxProjPath[scc::kTextSize] = {};
};

// Replaces a buffer with a converted argument of _reGetProjPath: a null
// argument keeps the getter's value, one that cannot be converted empties
// the buffer, and one longer than the buffer keeps the getter's value.
void applyArgument(JNIEnv* env, jstring argument, char* buffer) {
  if (argument == nullptr) return;
  Marshalling marshalling;
  // The converted bytes belong to this local object, so they have to be copied into the buffer
  // before the function returns.
  NativeString text(env, argument, marshalling);
  if (text.get() == nullptr) {
    buffer[0] = '\0';
  } else if (std::strlen(text.get()) <= scc::kTextLimit) {
    copyText(buffer, text.get());
  }
}

// Shared end of getProjPath and reGetProjPath. The provider gets the buffers themselves, and only
// after SCC_OK are they passed to the record and written to the Java object; any other result
// skips both steps and is just returned.
jlong locate(JNIEnv* env, SccInterface& record, jobject project, ProjectBuffers& b,
             jboolean allowChangePath, jboolean allowNew) {
  scc::Long result = record.getProjPath(b.user, b.projectName, b.localPath, b.auxProjPath,
                                        allowChangePath, allowNew);
  if (result == scc::SCC_OK) {
    // Has to come before writeProjectFields, which refills these same buffers from the record and
    // would otherwise overwrite what the provider call left in them.
    record.resetProjectPath(b.user, b.projectName, b.localPath, b.auxProjPath);
    writeProjectFields(env, project, record, b.user, b.projectName, b.localPath, b.auxProjPath);
  }
  return widen(result);
}

}  // namespace

extern "C" {

// Reads the four texts from the Java object, opens the project with them, and writes them back
// only when the provider answers SCC_OK.
JNIEXPORT jlong JNICALL SCC_NATIVE(openProject)(JNIEnv* env, jclass, jlong handle,
                                                jobject project) {
  return onRecord<jlong>(handle, kNonSpecificError, [&](SccInterface& record) -> jlong {
    ProjectBuffers b;
    readProjectField(env, project, b.user, "getUser", scc::kTextLimit);
    readProjectField(env, project, b.projectName, "getProjectName", scc::kTextLimit);
    readProjectField(env, project, b.auxProjPath, "getAuxProjPath", scc::kTextLimit);
    // The local path comes from reGetLocalPath here, whereas the two path natives call
    // getLocalPath; a project class without that getter opens with an empty path.
    readProjectField(env, project, b.localPath, "reGetLocalPath", scc::kTextLimit);
    scc::Long result = record.openProject(b.user, b.projectName, b.localPath, b.auxProjPath);
    if (result == scc::SCC_OK) {
      writeProjectFields(env, project, record, b.user, b.projectName, b.localPath, b.auxProjPath);
    }
    return widen(result);
  });
}

JNIEXPORT jlong JNICALL SCC_NATIVE(closeProject)(JNIEnv*, jclass, jlong handle) {
  return onRecord<jlong>(handle, kNonSpecificError, [&](SccInterface& record) -> jlong {
    return widen(record.closeProject());
  });
}

// Starts from the texts the Java object holds now and leaves the provider call and the write-back
// to locate.
JNIEXPORT jlong JNICALL SCC_NATIVE(getProjPath)(JNIEnv* env, jclass, jlong handle, jobject project,
                                                jboolean allowChangePath, jboolean allowNew) {
  return onRecord<jlong>(handle, kNonSpecificError, [&](SccInterface& record) -> jlong {
    ProjectBuffers b;
    readProjectField(env, project, b.user, "getUser", scc::kTextLimit);
    readProjectField(env, project, b.projectName, "getProjectName", scc::kTextLimit);
    readProjectField(env, project, b.localPath, "getLocalPath", scc::kTextLimit);
    readProjectField(env, project, b.auxProjPath, "getAuxProjPath", scc::kTextLimit);
    return locate(env, record, project, b, allowChangePath, allowNew);
  });
}

// Works like getProjPath, but user and localPath, when not null, can take the place of what the
// getters returned.
JNIEXPORT jlong JNICALL SCC_NATIVE(reGetProjPath)(JNIEnv* env, jclass, jlong handle,
                                                  jobject project, jstring user, jstring localPath,
                                                  jboolean allowChangePath, jboolean allowNew) {
  return onRecord<jlong>(handle, kNonSpecificError, [&](SccInterface& record) -> jlong {
    ProjectBuffers b;
    readProjectField(env, project, b.user, "getUser", scc::kTextLimit);
    readProjectField(env, project, b.localPath, "getLocalPath", scc::kTextLimit);
    readProjectField(env, project, b.projectName, "getProjectName", scc::kTextLimit);
    readProjectField(env, project, b.auxProjPath, "getAuxProjPath", scc::kTextLimit);
    // Must follow the getters: run earlier, the getter's value would overwrite the argument.
    applyArgument(env, user, b.user);
    applyArgument(env, localPath, b.localPath);
    return locate(env, record, project, b, allowChangePath, allowNew);
  });
}

}  // extern "C"
