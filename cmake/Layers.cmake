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
function(revbridge_folder_headers target scope)
  foreach(folder IN LISTS ARGN)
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
    target_include_directories(${target} ${scope} "${root}")
  endforeach()
endfunction()
