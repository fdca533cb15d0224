# SPDX-License-Identifier: Apache-2.0
# The natives of a JNI library, from one list.
#
# revbridge_natives(<target> <list-file> [DECORATE] [NAME_MACRO <macro>])
#   list-file:  "class <fully.qualified.Class>" once, then one line for each
#               native, its Java method name; '#' starts a comment.  The
#               bytes of its arguments on the 32-bit stack (JNI environment
#               and class included), the number the stdcall decoration
#               carries on 32-bit Windows, are computed from its parameters
#               in the class's source (cmake/NativesList.cmake)
#   DECORATE:   export the stdcall-decorated names on 32-bit Windows
#               (_name@N); without it the plain names everywhere
#   NAME_MACRO: <macro>(m) is the JNI name of the native m; where the
#               natives all begin with '_' (which the JNI name writes "_1"),
#               of the native _m.  A list mixing both is refused.
#
# What comes from the list:
# - <target>_natives.h, made at build time in the build tree and included by
#   the natives: the declarations `javac -h` writes for the class (from
#   java/), so a native whose C++ signature differs from its Java declaration
#   does not compile, and the name macro.  The build fails when the list does
#   not name exactly the natives the class declares, or when the byte count
#   computed from the source differs from what javac's declarations take.
# - the exports: on Linux a version script makes the listed symbols global
#   and everything else local, so no symbol of ours or of the C++ runtime
#   leaks out; on Windows a module-definition file lists exactly the exports.
# - <target>.exports, the names the library exports on this platform, one a
#   line, for the export tests: the target property REVBRIDGE_EXPORTS.
#
# revbridge_exports(<target> <list-file>)
#   list-file:  the names <target> exports, undecorated (C calling
#               convention), one a line; '#' starts a comment.  Exactly
#               these are exported, by the same module-definition file or
#               version script as above.
include(NativesList)

# The module-definition file (Windows) or version script (elsewhere) of
# <target>, from their texts.
function(revbridge_link_exports target def map)
  if(WIN32)
    set(out "${CMAKE_CURRENT_BINARY_DIR}/${target}.def")
    file(GENERATE OUTPUT "${out}" CONTENT "${def}")
    target_sources(${target} PRIVATE "${out}")
  else()
    set(out "${CMAKE_CURRENT_BINARY_DIR}/${target}.map")
    file(GENERATE OUTPUT "${out}" CONTENT "${map}")
    target_link_options(${target} PRIVATE "LINKER:--version-script=${out}")
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS "${out}")
  endif()
endfunction()

function(revbridge_exports target list_file)
  get_filename_component(list_file "${list_file}" ABSOLUTE)
  file(STRINGS "${list_file}" names REGEX "^[A-Za-z]")
  set(def "EXPORTS\n")
  set(map "{\n  global:\n")
  foreach(name IN LISTS names)
    string(APPEND def "  ${name}\n")
    string(APPEND map "    ${name};\n")
  endforeach()
  string(APPEND map "  local: *;\n};\n")
  revbridge_link_exports(${target} "${def}" "${map}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${list_file}")
endfunction()

function(revbridge_natives target list_file)
  cmake_parse_arguments(arg "DECORATE" "NAME_MACRO" "" ${ARGN})
  revbridge_read_natives("${list_file}" "${PROJECT_SOURCE_DIR}/java" class prefix methods bytes)

  set(def "EXPORTS\n")
  set(map "{\n  global:\n")
  set(names "")
  set(underscored "")
  foreach(method count IN ZIP_LISTS methods bytes)
    revbridge_jni_symbol("${prefix}" "${method}" symbol)
    if(WIN32 AND CMAKE_SIZEOF_VOID_P EQUAL 4)
      if(arg_DECORATE)
        string(APPEND def "  _${symbol}@${count} = ${symbol}@${count}\n")
        string(APPEND names "_${symbol}@${count}\n")
      else()
        string(APPEND def "  ${symbol} = ${symbol}@${count}\n")
        string(APPEND names "${symbol}\n")
      endif()
    else()
      string(APPEND def "  ${symbol}\n")
      string(APPEND names "${symbol}\n")
    endif()
    string(APPEND map "    ${symbol};\n")
    if(method MATCHES "^_")
      list(APPEND underscored "${method}")
    endif()
  endforeach()
  # What the name macro writes before its argument.
  list(LENGTH methods all)
  list(LENGTH underscored leading)
  if(leading EQUAL all)
    set(name_prefix "${prefix}_1")
  elseif(leading EQUAL 0)
    set(name_prefix "${prefix}")
  elseif(arg_NAME_MACRO)
    message(FATAL_ERROR "${list_file}: some natives begin with '_', others not (NAME_MACRO)")
  endif()
  string(APPEND map "  local: *;\n};\n")
  revbridge_link_exports(${target} "${def}" "${map}")
  set(exports "${CMAKE_CURRENT_BINARY_DIR}/${target}.exports")
  file(GENERATE OUTPUT "${exports}" CONTENT "${names}")
  set_target_properties(${target} PROPERTIES REVBRIDGE_EXPORTS "${exports}")
  # The declarations of the class, compiled from its source in java/.
  string(REPLACE "." "/" class_path "${class}")
  set(source "${PROJECT_SOURCE_DIR}/java/${class_path}.java")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${list_file}" "${source}")
  set(generated "${CMAKE_CURRENT_BINARY_DIR}/${target}_natives")
  set(header "${generated}/${target}_natives.h")
  add_custom_command(OUTPUT "${header}"
    COMMAND "${CMAKE_COMMAND}" "-DJAVAC=${JAVAC_EXECUTABLE}" "-DSOURCE=${source}"
            "-DLIST=${list_file}" "-DHEADER=${header}" "-DNAME_MACRO=${arg_NAME_MACRO}" "-DNAME_PREFIX=${name_prefix}"
            -P "${PROJECT_SOURCE_DIR}/cmake/GenerateNatives.cmake"
    DEPENDS "${source}" "${list_file}" "${PROJECT_SOURCE_DIR}/cmake/GenerateNatives.cmake"
            "${PROJECT_SOURCE_DIR}/cmake/NativesList.cmake"
    COMMENT "Declaring the natives of ${class}"
    VERBATIM)
  target_sources(${target} PRIVATE "${header}")
  target_include_directories(${target} PRIVATE "${generated}")
endfunction()
