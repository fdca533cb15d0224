// The natives of librevbridge.so that the host tests call, linked directly.
#pragma once

#include <jni.h>

#include "bridge/binding/native_names.h"

extern "C" {
// Takes the provider's registry key and returns the handle that the calls on that provider need,
// or 0 on failure.
JNIEXPORT jlong JNICALL SCC_NATIVE(initialize)(JNIEnv*, jclass, jstring);
JNIEXPORT jobjectArray JNICALL SCC_NATIVE(getProviders)(JNIEnv*, jclass);
JNIEXPORT jstring JNICALL SCC_NATIVE(getSCCName)(JNIEnv*, jclass, jlong);
JNIEXPORT jlong JNICALL SCC_NATIVE(openProject)(JNIEnv*, jclass, jlong, jobject);
// The count precedes the array it describes, whose elements may be null; -15 is the result when an
// allocation fails.
JNIEXPORT jlong JNICALL SCC_NATIVE(checkout)(JNIEnv*, jclass, jlong, jlong, jobjectArray, jstring);
JNIEXPORT jlong JNICALL SCC_NATIVE(history)(JNIEnv*, jclass, jlong, jlong, jobjectArray);
JNIEXPORT jlong JNICALL SCC_NATIVE(diff)(JNIEnv*, jclass, jlong, jstring);
// Gives one status per name, and null instead of a code on failure.
JNIEXPORT jintArray JNICALL SCC_NATIVE(queryInfo)(JNIEnv*, jclass, jlong, jlong, jobjectArray);
JNIEXPORT jlong JNICALL SCC_NATIVE(populateList)(JNIEnv*, jclass, jlong, jlong, jlong,
                                                 jobjectArray);
JNIEXPORT jobjectArray JNICALL SCC_NATIVE(getPopulateList)(JNIEnv*, jclass, jlong, jlong);
// Messages arrive through the callback handed over by openProject, so open a project first.
JNIEXPORT jobjectArray JNICALL SCC_NATIVE(getErrList)(JNIEnv*, jclass, jlong);
JNIEXPORT void JNICALL SCC_NATIVE(setTracing)(JNIEnv*, jclass, jlong, jint, jstring);
}
