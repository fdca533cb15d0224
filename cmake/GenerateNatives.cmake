# SPDX-License-Identifier: Apache-2.0
# Writes <target>_natives.h for revbridge_natives (Exports.cmake), in script
# mode:
#   cmake -DJAVAC=<javac> -DSOURCE=<Class.java> -DLIST=<natives.list>
#         -DHEADER=<out.h> [-DNAME_MACRO=<macro> -DNAME_PREFIX=<text>]
#         -P GenerateNatives.cmake
# javac -h writes the declarations of the class's natives beside HEADER;
# they are checked against the list (the same natives) and against the
# argument bytes counted from the source before HEADER is written.
cmake_minimum_required(VERSION 3.21)
list(APPEND CMAKE_MODULE_PATH "${CMAKE_CURRENT_LIST_DIR}")
include(NativesList)

get_filename_component(java_root "${CMAKE_CURRENT_LIST_DIR}/../java" ABSOLUTE)
revbridge_read_natives("${LIST}" "${java_root}" class prefix methods bytes)
get_filename_component(folder "${HEADER}" DIRECTORY)
file(REMOVE "${HEADER}")
file(REMOVE_RECURSE "${folder}/classes")
execute_process(
  COMMAND "${JAVAC}" -encoding UTF-8 -h "${folder}" -d "${folder}/classes" "${SOURCE}"
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "javac -h failed for ${SOURCE}")
endif()
string(REPLACE "Java_" "" declarations_name "${prefix}")
string(REGEX REPLACE "_$" "" declarations_name "${declarations_name}")
set(declarations "${declarations_name}.h")
file(READ "${folder}/${declarations}" text)

# Every declaration: its name and the types of its parameters.  On the
# 32-bit stack a jlong or jdouble takes 8 bytes, everything else 4.
string(REGEX MATCHALL "JNICALL [A-Za-z0-9_]+[ \n]*\\([^)]*\\)" found "${text}")
set(declared "")
foreach(declaration IN LISTS found)
  string(REGEX MATCH "JNICALL ([A-Za-z0-9_]+)[ \n]*\\(([^)]*)\\)" _ "${declaration}")
  set(symbol "${CMAKE_MATCH_1}")
  string(REPLACE "," ";" parameters "${CMAKE_MATCH_2}")
  set(size 0)
  foreach(parameter IN LISTS parameters)
    string(STRIP "${parameter}" parameter)
    if(parameter STREQUAL "jlong" OR parameter STREQUAL "jdouble")
      math(EXPR size "${size} + 8")
    else()
      math(EXPR size "${size} + 4")
    endif()
  endforeach()
  list(APPEND declared "${symbol}")
  set(size_of_${symbol} ${size})
endforeach()

set(errors "")
set(listed "")
foreach(method count IN ZIP_LISTS methods bytes)
  revbridge_jni_symbol("${prefix}" "${method}" symbol)
  list(APPEND listed "${symbol}")
  if(NOT symbol IN_LIST declared)
    string(APPEND errors "\n  ${method}: listed, but ${class} declares no such native")
  elseif(NOT count EQUAL size_of_${symbol})
    string(APPEND errors
      "\n  ${method}: counted ${count} bytes from the source, its declaration takes ${size_of_${symbol}}")
  endif()
endforeach()
foreach(symbol IN LISTS declared)
  if(NOT symbol IN_LIST listed)
    string(APPEND errors "\n  ${symbol}: declared by ${class}, missing from the list")
  endif()
endforeach()
if(errors)
  message(FATAL_ERROR "${LIST} does not match the natives of ${SOURCE}:${errors}")
endif()

get_filename_component(list_name "${LIST}" NAME)
set(out "// Made at build time from ${list_name} and the Java class: do not edit.\n")
string(APPEND out "// The declarations javac -h writes for the natives of ${class}.\n")
string(APPEND out "#pragma once\n\n#include \"${declarations}\"\n")
if(NAME_MACRO)
  if(NAME_PREFIX MATCHES "_1$")
    string(APPEND out "\n// ${NAME_MACRO}(m): the JNI name of the native _m.\n")
  else()
    string(APPEND out "\n// ${NAME_MACRO}(m): the JNI name of the native m.\n")
  endif()
  string(APPEND out "#define ${NAME_MACRO}(name) ${NAME_PREFIX}##name\n")
endif()
file(WRITE "${HEADER}" "${out}")
