// SPDX-License-Identifier: Apache-2.0
// String[] results.
#pragma once

#include <jni.h>

#include <cstdint>
#include <string>
#include <vector>

// A String[] of `count` elements, each first set to one shared "" (or left
// null when not `filled`: the caller then sets every one).
jobjectArray newStringArray(JNIEnv* env, jsize count, bool filled = true);

// A String[] of the first `count` texts converted with toJavaString: a text
// that cannot be converted gives a null element, a null text leaves "".
// Null, with the JVM's exception pending, when a string cannot be made.
jobjectArray toJavaStringArray(JNIEnv* env, char* const* texts, std::int32_t count);
// The same for texts of which none is null.
jobjectArray toJavaStringArray(JNIEnv* env, const std::vector<std::string>& texts);

// Stores `element` at `index` and lets its local reference go at once.  An
// element that is null with an exception pending (it could not be made) is
// not stored: the array's reference is deleted and the result is false, so
// that the caller's loop stops and gives null.
bool storeElement(JNIEnv* env, jobjectArray array, jsize index, jstring element);
