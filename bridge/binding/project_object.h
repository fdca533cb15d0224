// SPDX-License-Identifier: Apache-2.0
// Reading and writing the Java project object through its getters and setters.
#pragma once

#include <jni.h>

#include <cstddef>

class SccInterface;

// Fills a project buffer from one getter "()Ljava/lang/String;".  A missing
// getter leaves the buffer as it is; a null, unconvertible or throwing value
// empties it; a value longer than `limit` bytes after conversion leaves it.
void readProjectField(JNIEnv* env, jobject project, char* buffer, const char* getter,
                      std::size_t limit);

// Fills the four buffers from the record and hands them to the setters
// setProjectName, setAuxProjPath, setUser and setLocalPath, in that order;
// a missing setter is skipped.
void writeProjectFields(JNIEnv* env, jobject project, SccInterface& record, char* user,
                        char* projectName, char* localPath, char* auxProjPath);
