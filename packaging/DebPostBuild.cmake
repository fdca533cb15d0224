# Run by cpack once it has made the packages (CPACK_POST_BUILD_SCRIPTS).
# cpack gives every .deb that holds a shared library below /usr/lib a
# postinst and a postrm that call ldconfig; revbridge's libraries are
# private (/usr/lib/revbridge, not on the linker's path), where the call does
# nothing, so each .deb is made again without them.  Its files and control
# files get the modes Debian requires, whatever the modes of the source
# tree or the umask of the build: nothing writable by group or others.
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT package MATCHES "\\.deb$")
    continue()
  endif()
  set(tree "${package}.tree")
  file(REMOVE_RECURSE "${tree}")
  execute_process(COMMAND dpkg-deb -R "${package}" "${tree}" COMMAND_ERROR_IS_FATAL ANY)
  foreach(script postinst postrm)
    set(path "${tree}/DEBIAN/${script}")
    if(NOT EXISTS "${path}")
      continue()
    endif()
    file(READ "${path}" text)
    # Only what cpack writes for ldconfig may go; anything else is a fault.
    string(REGEX REPLACE "#![^\n]*\n|set -e\n|if \\[ \"\\$1\" = \"(configure|remove)\" \\]; then\n|[ \t]*ldconfig\n|fi\n|[ \t\n]" "" rest "${text}")
    if(NOT rest STREQUAL "")
      message(FATAL_ERROR "${package}: ${script} does more than call ldconfig:\n${text}")
    endif()
    file(REMOVE "${path}")
  endforeach()
  execute_process(COMMAND chmod -R go-w "${tree}" COMMAND_ERROR_IS_FATAL ANY)
  file(GLOB control_files "${tree}/DEBIAN/*")
  execute_process(COMMAND chmod 0644 ${control_files} COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND dpkg-deb --root-owner-group -Zxz -b "${tree}" "${package}"
    OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE "${tree}")
endforeach()
