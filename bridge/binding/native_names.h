// The JNI short names of the natives of JavaSCCInterface: every Java method
// name begins with '_', which the name escape writes "_1".
#pragma once

#include <jni.h>

#define SCC_NATIVE(name) Java_com_obrek_vantae_managedprojects_scci_JavaSCCInterface__1##name
