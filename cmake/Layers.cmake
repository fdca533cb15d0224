# SPDX-License-Identifier: Apache-2.0
# Include roots that hold one folder each, so that a target's include path
# names exactly the folders it may use.  Sources include "<folder>/x.h"
# from the project's top, but the top itself is on no include path: each
# folder is reached through a root of its own in the build tree, which holds
# only a link to that folder.
#
#   revbridge_folder_headers(<target> <PUBLIC|PRIVATE|INTERFACE> <folder>...)
#       gives <target> (and, unless PRIVATE, what links it) the headers of
#       each <folder> (relative to the project's top) as "<folder>/x.h".
function(revbridge_folder_root folder root_var)
  string(REPLACE "/" "." root_name "${folder}")
  set(root "${PROJECT_BINARY_DIR}/include-roots/${root_name}")
  set(link "${root}/${folder}")
  set(points_to "")
  if(IS_SYMLINK "${link}")
    file(READ_SYMLINK "${link}" points_to)
  endif()
  # Made again when the tree it points into has moved.
  if(NOT points_to STREQUAL "${PROJECT_SOURCE_DIR}/${folder}")
    get_filename_component(parent "${link}" DIRECTORY)
    file(MAKE_DIRECTORY "${parent}")
    file(REMOVE "${link}")
    file(CREATE_LINK "${PROJECT_SOURCE_DIR}/${folder}" "${link}" SYMBOLIC)
  endif()
  set(${root_var} "${root}" PARENT_SCOPE)
endfunction()

function(revbridge_folder_headers target scope)
  foreach(folder IN LISTS ARGN)
    revbridge_folder_root("${folder}" root)
    target_include_directories(${target} ${scope} "${root}")
  endforeach()
endfunction()

# What a folder may use is declared once, in the USES file beside its
# sources (one folder or header a line, "*" for anything, "#" a comment;
# tests/layers/check_includes.py checks every include line against it).  A
# target is given the include roots of its own folder and of what that file
# names, and no others: a header entry gives its folder's root (the check
# holds it to that header), include/revbridge is the installed contract
# (revbridge_scc_api), and "*" gives every folder that has a USES file.
#
#   revbridge_uses(<target> <folder>)
#       the roots of <folder> (relative to the project's top) and its USES
#       for <target>, privately: what links <target> declares its own.
#   revbridge_uses_directory(<folder>)
#       the roots for every target of the current directory and those below
#       it (the tests, whose folders use anything); each links the contract
#       itself where it needs it.
function(revbridge_uses_roots folder roots_var contract_var)
  set(file "${PROJECT_SOURCE_DIR}/${folder}/USES")
  if(NOT EXISTS "${file}")
    message(FATAL_ERROR "${folder}/ has no USES file: declare what it may use there")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${file}")
  file(STRINGS "${file}" lines)
  set(roots "${folder}")
  set(contract OFF)
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "#.*" "" entry "${line}")
    string(STRIP "${entry}" entry)
    string(REGEX REPLACE "/$" "" entry "${entry}")
    if(entry STREQUAL "")
      continue()
    elseif(entry STREQUAL "*")
      file(GLOB declared RELATIVE "${PROJECT_SOURCE_DIR}" "${PROJECT_SOURCE_DIR}/*/USES"
        "${PROJECT_SOURCE_DIR}/*/*/USES" "${PROJECT_SOURCE_DIR}/*/*/*/USES")
      foreach(declaration IN LISTS declared)
        get_filename_component(other "${declaration}" DIRECTORY)
        if(NOT other MATCHES "^build" AND NOT other MATCHES "^include/")
          list(APPEND roots "${other}")
        endif()
      endforeach()
      set(contract ON)
    elseif(entry MATCHES "^include/revbridge")
      set(contract ON)
    elseif(IS_DIRECTORY "${PROJECT_SOURCE_DIR}/${entry}")
      list(APPEND roots "${entry}")
    elseif(EXISTS "${PROJECT_SOURCE_DIR}/${entry}")
      get_filename_component(other "${entry}" DIRECTORY)
      list(APPEND roots "${other}")
    else()
      message(FATAL_ERROR "${folder}/USES names ${entry}, which is no folder or file of the tree")
    endif()
  endforeach()
  list(REMOVE_DUPLICATES roots)
  set(${roots_var} "${roots}" PARENT_SCOPE)
  set(${contract_var} "${contract}" PARENT_SCOPE)
endfunction()

function(revbridge_uses target folder)
  revbridge_uses_roots("${folder}" roots contract)
  revbridge_folder_headers(${target} PRIVATE ${roots})
  if(contract)
    target_link_libraries(${target} PRIVATE revbridge_scc_api)
  endif()
endfunction()

function(revbridge_uses_directory folder)
  revbridge_uses_roots("${folder}" roots contract)
  foreach(folder IN LISTS roots)
    revbridge_folder_root("${folder}" root)
    include_directories("${root}")
  endforeach()
endfunction()
