# SPDX-License-Identifier: Apache-2.0
# Run by cpack once it has made the packages (CPACK_POST_BUILD_SCRIPTS):
# each .tar.gz and .zip lists every entry once (archive_entries.py).
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(package MATCHES "\\.(tar\\.gz|zip)$")
    execute_process(COMMAND "${CPACK_REVBRIDGE_PYTHON}" -B "${CPACK_REVBRIDGE_ARCHIVE_ENTRIES}" "${package}"
      COMMAND_ERROR_IS_FATAL ANY)
  endif()
endforeach()
