# SPDX-License-Identifier: Apache-2.0
# JUnit 5 tests run in a real JVM against the built libraries.
#
# All Java sources of java/ and of tests/jvm/ are compiled once into one
# class folder.  revbridge_add_jvm_test(NAME <test> CLASS <fully.qualified.Class>)
# adds a CTest test that runs that class with -Xcheck:jni; any JNI warning
# fails it.  revbridge_add_jvm_tests(<group>) adds one such test for every
# class revtest/<group>/*Test.java of the calling folder.  Each test gets
# folders of its own, named by system properties and environment variables:
#   REVBRIDGE_REGISTRY   a registry folder (*.reg files), empty at the start
#   SCCTEST_DIR          the recording test providers' configuration and journal
#   -Dtest.work          a scratch folder
#   -Dtest.providers     the folder of the test provider libraries
#   -Dtest.version       the project's version
# The locale is C.UTF-8 unless ENV gives another LC_ALL.
find_package(Java ${REVBRIDGE_JAVA_VERSION} REQUIRED COMPONENTS Development Runtime)
find_file(JUNIT_CONSOLE_JAR junit-platform-console-standalone.jar
  PATHS /usr/share/java NO_DEFAULT_PATH REQUIRED)
find_file(GSON_JAR gson.jar PATHS /usr/share/java NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)

set(JVM_TEST_CLASSES "${CMAKE_BINARY_DIR}/tests/jvm/classes")
file(GLOB_RECURSE jvm_sources CONFIGURE_DEPENDS
  "${PROJECT_SOURCE_DIR}/java/*.java" "${PROJECT_SOURCE_DIR}/tests/jvm/*.java")
list(APPEND jvm_sources ${REVBRIDGE_JAVA_CONSTANTS})
add_custom_command(
  OUTPUT "${JVM_TEST_CLASSES}.stamp"
  COMMAND "${CMAKE_COMMAND}" -E rm -rf "${JVM_TEST_CLASSES}"
  COMMAND "${Java_JAVAC_EXECUTABLE}" -Xlint:all -Werror -encoding UTF-8
          -cp "${JUNIT_CONSOLE_JAR}:${GSON_JAR}" -d "${JVM_TEST_CLASSES}" ${jvm_sources}
  COMMAND "${CMAKE_COMMAND}" -E touch "${JVM_TEST_CLASSES}.stamp"
  DEPENDS ${jvm_sources}
  COMMENT "Compiling the Java tests"
  VERBATIM)
add_custom_target(jvm_test_classes ALL DEPENDS "${JVM_TEST_CLASSES}.stamp")

# In a sanitizer build the JVM, which is not built with the sanitizer, gets
# its runtime preloaded (it must come before every other library), and
# options that leave the JVM's own signal handling alone: HotSpot takes
# SIGSEGV, SIGBUS, SIGFPE and SIGILL on purpose (null checks, safepoint
# polls), and it keeps memory that a leak check would report at exit.
set(jvm_sanitizer_env "")
if(REVBRIDGE_SANITIZE MATCHES "address")
  execute_process(COMMAND "${CMAKE_CXX_COMPILER}" -print-file-name=libasan.so
    OUTPUT_VARIABLE sanitizer_runtime OUTPUT_STRIP_TRAILING_WHITESPACE)
  set(jvm_sanitizer_env
    "JVM_LD_PRELOAD=${sanitizer_runtime}"
    "ASAN_OPTIONS=handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:allow_user_segv_handler=1:detect_leaks=0:abort_on_error=1"
    "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
elseif(REVBRIDGE_SANITIZE MATCHES "thread")
  execute_process(COMMAND "${CMAKE_CXX_COMPILER}" -print-file-name=libtsan.so
    OUTPUT_VARIABLE sanitizer_runtime OUTPUT_STRIP_TRAILING_WHITESPACE)
  set(jvm_sanitizer_env
    "JVM_LD_PRELOAD=${sanitizer_runtime}"
    "TSAN_OPTIONS=halt_on_error=1:abort_on_error=1:ignore_noninstrumented_modules=1:handle_segv=0")
endif()

function(revbridge_add_jvm_test)
  cmake_parse_arguments(arg "" "NAME;CLASS" "ENV;LABELS" ${ARGN})
  set(work "${CMAKE_BINARY_DIR}/tests/jvm/work/${arg_NAME}")
  add_test(NAME ${arg_NAME}
    COMMAND "${PROJECT_SOURCE_DIR}/tests/jvm/run-junit.sh"
            "${Java_JAVA_EXECUTABLE}" "${JUNIT_CONSOLE_JAR}" "${JVM_TEST_CLASSES}:${GSON_JAR}" "${arg_CLASS}"
            "${work}"
            "-Djava.library.path=$<TARGET_FILE_DIR:revbridge>:$<TARGET_FILE_DIR:revutil>"
            "-Dtest.providers=$<TARGET_FILE_DIR:recording_provider>"
            "-Dtest.work=${work}/scratch"
            "-Dtest.version=${PROJECT_VERSION}")
  set_tests_properties(${arg_NAME} PROPERTIES
    ENVIRONMENT "REVBRIDGE_REGISTRY=${work}/registry;SCCTEST_DIR=${work}/provider;LC_ALL=C.UTF-8;${jvm_sanitizer_env};${arg_ENV}")
  if(arg_LABELS)
    set_tests_properties(${arg_NAME} PROPERTIES LABELS "${arg_LABELS}")
  endif()
endfunction()

# The same test a second time as <name>.oop, with every provider served by a
# provider host (REVBRIDGE_OUT_OF_PROCESS=1), labelled oop.
function(revbridge_add_jvm_test_both)
  cmake_parse_arguments(arg "OUT_OF_PROCESS_TOO" "NAME;CLASS" "ENV" ${ARGN})
  revbridge_add_jvm_test(NAME ${arg_NAME} CLASS ${arg_CLASS} ENV ${arg_ENV})
  if(arg_OUT_OF_PROCESS_TOO)
    revbridge_add_jvm_test(NAME ${arg_NAME}.oop CLASS ${arg_CLASS}
      ENV ${arg_ENV} REVBRIDGE_OUT_OF_PROCESS=1 LABELS oop)
  endif()
endfunction()

# revbridge_add_jvm_tests(<group> [OUT_OF_PROCESS_TOO] [ENV <var=value>...]
#                         [BOTH_LOCALES <Class>...])
# One test jvm.<group>.<Class> for each revtest/<group>/<Class>Test.java of
# the calling folder, each class in a JVM of its own.  The classes named in
# BOTH_LOCALES run twice: jvm.<group>.<Class>.utf8 in C.UTF-8 and
# jvm.<group>.<Class>.c in the "C" locale.  With OUT_OF_PROCESS_TOO every
# test runs once more with its providers out of process (<name>.oop).
function(revbridge_add_jvm_tests group)
  cmake_parse_arguments(arg "OUT_OF_PROCESS_TOO" "" "ENV;BOTH_LOCALES" ${ARGN})
  set(both "")
  if(arg_OUT_OF_PROCESS_TOO)
    set(both OUT_OF_PROCESS_TOO)
  endif()
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/revtest/${group}/*Test.java")
  if(NOT sources)
    message(FATAL_ERROR "no revtest/${group}/*Test.java in ${CMAKE_CURRENT_SOURCE_DIR}")
  endif()
  foreach(source IN LISTS sources)
    get_filename_component(class "${source}" NAME_WE)
    if(class IN_LIST arg_BOTH_LOCALES)
      revbridge_add_jvm_test_both(NAME jvm.${group}.${class}.utf8 CLASS revtest.${group}.${class}
        ENV ${arg_ENV} ${both})
      revbridge_add_jvm_test_both(NAME jvm.${group}.${class}.c CLASS revtest.${group}.${class}
        ENV ${arg_ENV} LC_ALL=C ${both})
    else()
      revbridge_add_jvm_test_both(NAME jvm.${group}.${class} CLASS revtest.${group}.${class}
        ENV ${arg_ENV} ${both})
    endif()
  endforeach()
endfunction()
