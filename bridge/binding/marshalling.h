// Java strings and string arrays to and from the bridge's multibyte encoding.
#pragma once

#include <jni.h>

// A heap string (free it with free), or null for a null string or one with a
// character the encoding cannot represent.
char* toNativeString(JNIEnv* env, jstring s);

// A new local reference, or null for a null string or an invalid sequence.
jstring toJavaString(JNIEnv* env, const char* s);

// One entry per element of `a`; an entry is null for a null element or one
// that cannot be converted.  A null array gives an array of no entries.
char** toNativeStringArray(JNIEnv* env, jobjectArray a);

// Releases what toNativeStringArray returned for the same Java array.
void freeNativeStringArray(JNIEnv* env, jobjectArray a, char** entries);
