// SPDX-License-Identifier: Apache-2.0
#include "bridge/binding/project_object.h"

#include <cstring>

#include "bridge/binding/marshalling.h"
#include "bridge/binding/scoped.h"
#include "bridge/provider/scc_interface.h"

namespace {

// A failed lookup or a method that threw leaves an exception pending, and no
// further JNI call may be made with one pending: it is cleared here, and
// tells the caller that the lookup or call did not give a value.
bool cleared(JNIEnv* env) {
  if (!env->ExceptionCheck()) return false;
  env->ExceptionClear();
  return true;
}

jmethodID lookup(JNIEnv* env, jclass cls, const char* name, const char* signature) {
  jmethodID method = env->GetMethodID(cls, name, signature);
  if (cleared(env)) return nullptr;
  return method;
}

}  // namespace

void readProjectField(JNIEnv* env, jobject project, char* buffer, const char* getter,
                      std::size_t limit) {
  if (project == nullptr) return;
  LocalRef<jclass> cls(env, env->GetObjectClass(project));
  jmethodID method = lookup(env, cls.get(), getter, "()Ljava/lang/String;");
  if (method == nullptr) return;
  LocalRef<jstring> value(env, static_cast<jstring>(env->CallObjectMethod(project, method)));
  if (cleared(env)) {
    buffer[0] = '\0';
    return;
  }
  Marshalling marshalling;
  NativeString text(env, value.get(), marshalling);
  if (text.get() == nullptr) {
    buffer[0] = '\0';
    return;
  }
  std::size_t length = std::strlen(text.get());
  if (length <= limit) std::memcpy(buffer, text.get(), length + 1);
}

void writeProjectFields(JNIEnv* env, jobject project, SccInterface& record, char* user,
                        char* projectName, char* localPath, char* auxProjPath) {
  record.returnProjectPath(user, projectName, localPath, auxProjPath);
  if (project == nullptr) return;
  LocalRef<jclass> cls(env, env->GetObjectClass(project));
  const struct {
    const char* setter;
    const char* buffer;
  } setters[] = {
      {"setProjectName", projectName},
      {"setAuxProjPath", auxProjPath},
      {"setUser", user},
      {"setLocalPath", localPath},
  };
  Marshalling marshalling;
  for (const auto& field : setters) {
    jmethodID method = lookup(env, cls.get(), field.setter, "(Ljava/lang/String;)V");
    if (method == nullptr) continue;
    LocalRef<jstring> value(env, toJavaString(env, field.buffer, marshalling));
    // A string that could not be made leaves the JVM's exception pending,
    // with which no further call may be made.
    if (value.get() == nullptr && env->ExceptionCheck()) return;
    env->CallVoidMethod(project, method, value.get());
    cleared(env);
  }
}
