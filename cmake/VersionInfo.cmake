# SPDX-License-Identifier: Apache-2.0
# The version record (VERSIONINFO) of a Windows binary, made from the
# project version, so that File Properties, inventory tools and the MSI's
# File table show what a DLL or EXE is.
#
#   revbridge_version_info(<target> [DESCRIPTION <text>])
#       links the record into <target> (Windows only; elsewhere it does
#       nothing).  DESCRIPTION is its FileDescription; it may be given by a
#       later call too, before or after the record was added.
#
# revbridge_install_runtime calls it for every target it installs, so every
# shipped binary has one; a target with a record of its own (revicons) sets
# the property REVBRIDGE_OWN_VERSION_INFO and is left alone.
set(REVBRIDGE_VERSION_INFO_TEMPLATE "${CMAKE_CURRENT_LIST_DIR}/version-info.rc.in")
set(REVBRIDGE_LICENCE "Apache-2.0")
if(WIN32)
  enable_language(RC)
endif()

function(revbridge_version_info target)
  cmake_parse_arguments(arg "" "DESCRIPTION" "" ${ARGN})
  if(NOT WIN32)
    return()
  endif()
  if(arg_DESCRIPTION)
    set_target_properties(${target} PROPERTIES REVBRIDGE_DESCRIPTION "${arg_DESCRIPTION}")
  endif()
  get_target_property(own ${target} REVBRIDGE_OWN_VERSION_INFO)
  get_target_property(added ${target} REVBRIDGE_VERSION_INFO_RC)
  if(own OR added)
    return()
  endif()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    set(file_type VFT_APP)
  else()
    set(file_type VFT_DLL)
  endif()
  # The name and description are the target's as the generator sees them,
  # so the order of the calls does not matter.
  set(description "$<TARGET_PROPERTY:${target},REVBRIDGE_DESCRIPTION>")
  set(REVBRIDGE_RC_DESCRIPTION "$<IF:$<BOOL:${description}>,${description},${PROJECT_NAME} $<TARGET_FILE_BASE_NAME:${target}>>")
  set(REVBRIDGE_RC_FILE_NAME "$<TARGET_FILE_NAME:${target}>")
  set(REVBRIDGE_RC_FILE_TYPE ${file_type})
  string(REPLACE "." "," REVBRIDGE_RC_NUMBERS "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.0")
  set(configured "${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc.in")
  set(rc "${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc")
  configure_file("${REVBRIDGE_VERSION_INFO_TEMPLATE}" "${configured}" @ONLY)
  file(GENERATE OUTPUT "${rc}" INPUT "${configured}" TARGET ${target})
  target_sources(${target} PRIVATE "${rc}")
  set_target_properties(${target} PROPERTIES REVBRIDGE_VERSION_INFO_RC "${rc}")
endfunction()
