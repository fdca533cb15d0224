// SPDX-License-Identifier: Apache-2.0
/* Machine-dependent JNI types for Windows builds.
 *
 * The JDK installed on the build machine is a Linux one, so its jni.h is
 * used together with this header in place of its Linux jni_md.h.  On
 * Windows native methods use the standard-call convention and jint is a
 * 32-bit integer.  JNIEXPORT is left empty: the DLLs export exactly the
 * names of their module-definition files and nothing else. */
#ifndef REVBRIDGE_WIN32_JNI_MD_H
#define REVBRIDGE_WIN32_JNI_MD_H

#define JNIEXPORT
#define JNIIMPORT
#define JNICALL __stdcall

typedef int jint;
typedef long long jlong;
typedef signed char jbyte;

#endif
