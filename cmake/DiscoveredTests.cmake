# SPDX-License-Identifier: Apache-2.0
# The environment of the tests gtest_discover_tests finds.  Its PROPERTIES
# travel as one flat list, so an ENVIRONMENT of several variables falls
# apart into name and value pairs of their own, and only the first variable
# reaches the tests.  Here the variables go into a file CTest reads after
# the list of discovered tests (<target>_TESTS), which sets them all.
#
#   revbridge_discovered_tests_environment(<target> VAR=value...)
#
# Call it after gtest_discover_tests(<target> ...), in the same folder.
function(revbridge_discovered_tests_environment target)
  list(JOIN ARGN ";" variables)
  set(file "${CMAKE_CURRENT_BINARY_DIR}/${target}_environment.cmake")
  file(WRITE "${file}"
    "if(${target}_TESTS)\n"
    "  set_tests_properties(\${${target}_TESTS} PROPERTIES ENVIRONMENT [==[${variables}]==])\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${file}")
endfunction()
