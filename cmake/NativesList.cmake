# SPDX-License-Identifier: Apache-2.0
# Reading a list of natives (the format is described in Exports.cmake).
#
# revbridge_read_natives(<list-file> <java-root> <class-var> <prefix-var> <methods-var> <bytes-var>)
#   java-root:   the folder of the Java sources (java/), which holds the class
#   class-var:   the Java class, e.g. com.example.Cls
#   prefix-var:  the JNI name prefix of its natives, e.g. Java_com_example_Cls_
#   methods-var: the Java method names, in the order of the list
#   bytes-var:   the argument bytes of each on the 32-bit stack, in the same
#                order, from the parameters the class declares
function(revbridge_read_natives list_file java_root class_var prefix_var methods_var bytes_var)
  file(STRINGS "${list_file}" lines)
  set(class "")
  set(methods "")
  set(bytes "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^[ \t]*(#.*)?$")
      continue()
    elseif(line MATCHES "^class +([A-Za-z0-9_.]+) *$")
      if(class)
        message(FATAL_ERROR "${list_file}: more than one 'class' line")
      endif()
      set(class "${CMAKE_MATCH_1}")
    elseif(line MATCHES "^([A-Za-z_][A-Za-z0-9_]*) *$")
      list(APPEND methods "${CMAKE_MATCH_1}")
    else()
      message(FATAL_ERROR "${list_file}: bad line '${line}'")
    endif()
  endforeach()
  if(NOT class)
    message(FATAL_ERROR "${list_file}: no 'class <fully.qualified.Class>' line")
  endif()
  # Each native's bytes: 4 for the JNI environment and 4 for the class, then
  # 8 for a long or double parameter and 4 for any other (a reference or a
  # narrower number).  The build checks them against the declarations
  # javac -h writes (GenerateNatives.cmake).
  string(REPLACE "." "/" class_path "${class}")
  set(source "${java_root}/${class_path}.java")
  if(NOT EXISTS "${source}")
    message(FATAL_ERROR "${list_file}: the class ${class} has no source ${source}")
  endif()
  file(READ "${source}" java)
  foreach(method IN LISTS methods)
    if(NOT java MATCHES "native[ \t\r\n]+[][A-Za-z0-9_.<>]+[ \t\r\n]+${method}[ \t\r\n]*\\(([^)]*)\\)")
      message(FATAL_ERROR "${list_file}: ${class} declares no native ${method}")
    endif()
    string(STRIP "${CMAKE_MATCH_1}" parameters)
    set(size 8)
    if(NOT parameters STREQUAL "")
      string(REPLACE "," ";" parameters "${parameters}")
      foreach(parameter IN LISTS parameters)
        string(STRIP "${parameter}" parameter)
        if(parameter MATCHES "^(final[ \t\r\n]+)?(long|double)[ \t\r\n]")
          math(EXPR size "${size} + 8")
        else()
          math(EXPR size "${size} + 4")
        endif()
      endforeach()
    endif()
    list(APPEND bytes "${size}")
  endforeach()
  # The JNI short name escapes '_' as "_1" and writes '.' as '_'.
  string(REPLACE "_" "_1" mangled "${class}")
  string(REPLACE "." "_" mangled "${mangled}")
  set(${class_var} "${class}" PARENT_SCOPE)
  set(${prefix_var} "Java_${mangled}_" PARENT_SCOPE)
  set(${methods_var} "${methods}" PARENT_SCOPE)
  set(${bytes_var} "${bytes}" PARENT_SCOPE)
endfunction()

# revbridge_jni_symbol(<prefix> <method> <out-var>): the JNI name of a method.
function(revbridge_jni_symbol prefix method out_var)
  string(REPLACE "_" "_1" escaped "${method}")
  set(${out_var} "${prefix}${escaped}" PARENT_SCOPE)
endfunction()
