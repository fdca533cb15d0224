# SPDX-License-Identifier: Apache-2.0
# Reading a list of natives (the format is described in Exports.cmake).
#
# revbridge_read_natives(<list-file> <class-var> <prefix-var> <methods-var> <bytes-var>)
#   class-var:   the Java class, e.g. com.example.Cls
#   prefix-var:  the JNI name prefix of its natives, e.g. Java_com_example_Cls_
#   methods-var: the Java method names, in the order of the list
#   bytes-var:   the argument bytes of each, in the same order
function(revbridge_read_natives list_file class_var prefix_var methods_var bytes_var)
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
    elseif(line MATCHES "^([A-Za-z_][A-Za-z0-9_]*) +([0-9]+) *$")
      list(APPEND methods "${CMAKE_MATCH_1}")
      list(APPEND bytes "${CMAKE_MATCH_2}")
    else()
      message(FATAL_ERROR "${list_file}: bad line '${line}'")
    endif()
  endforeach()
  if(NOT class)
    message(FATAL_ERROR "${list_file}: no 'class <fully.qualified.Class>' line")
  endif()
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
