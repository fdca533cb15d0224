# SPDX-License-Identifier: Apache-2.0
# Where the installed files go, and one-line install helpers for the
# project's programs, libraries and jars.
#
# Everything that runs lives in one runtime folder, as in the build tree's
# bin/: the bridge starts revhost from the folder of its own library, and
# the scc launcher runs scc.jar, the libraries and revdoctor of its folder.
#
#   Windows  bin/                   the runtime folder: DLLs, programs,
#                                   launchers and the jars they run
#   Linux    lib/revbridge/         the runtime folder: shared libraries
#                                   (loaded by the JVM and with dlopen, so
#                                   private to the package), programs,
#                                   launchers and the jars they run
#            bin/                   links to the commands of lib/revbridge/
#   both     share/java/            the declarations jar (a public library)
#            include/revbridge/     the provider-side headers
#            share/cmake/revbridge/ the CMake package (find_package(revbridge))
#   Linux    share/doc/revbridge/   the sample registry file
#
# Components: runtime (libraries, programs, the declarations jar), cli (the
# command-line client and its launcher: the part that needs a Java runtime
# of its own), development (headers and the CMake package).
#
#   revbridge_install_runtime(<target>... [COMMAND] [COMPONENT <c>] [DESCRIPTION <text>])
#       a shared library, module or executable into the runtime folder;
#       COMMAND: an executable for people, linked from bin/ on Linux.
#       Import libraries are not installed.  On Windows each gets its
#       version record (revbridge_version_info, cmake/VersionInfo.cmake);
#       DESCRIPTION <text> is its FileDescription.
#   revbridge_install_program(<file>... [COMMAND] [STRIP] [COMPONENT <c>])
#       a script (a launcher) or a prebuilt program into the runtime folder,
#       executable; COMMAND as above; STRIP: a program built elsewhere (the
#       other bitness's revhost, say), stripped like the targets when the
#       install strips (cpack, cmake --install --strip)
#   revbridge_install_java(<jar>... [PRIVATE] [DEBIAN <package> <jar>] [COMPONENT <c>])
#       a jar: a target of add_jar, a custom target whose JAR_FILE property
#       names the jar, or a file path.  PRIVATE: into the runtime folder,
#       beside the launcher that runs it, under its own name.  Otherwise into
#       share/java/, on Linux as <name>-<version>.jar with <name>.jar a link.
#       DEBIAN: a copy of the jar <jar> of the Debian package <package>: the
#       archives carry the copy (component <c>_bundled), the .deb instead a
#       link to <jar> and a dependency on <package>.
set(REVBRIDGE_INSTALL_BINDIR bin)
if(WIN32)
  set(REVBRIDGE_INSTALL_LIBDIR bin)
else()
  set(REVBRIDGE_INSTALL_LIBDIR lib/revbridge)
endif()
set(REVBRIDGE_INSTALL_JAVADIR share/java)
set(REVBRIDGE_INSTALL_INCLUDEDIR include)
set(REVBRIDGE_INSTALL_CMAKEDIR share/cmake/revbridge)
set(REVBRIDGE_INSTALL_DOCDIR share/doc/revbridge)

# The version that every generated version text is made from.  A jar that
# wants it includes ${REVBRIDGE_VERSION_PROPERTIES} as the resource
# /revbridge/version.properties (the folder ${REVBRIDGE_VERSION_RESOURCES}
# holds it under that name); it reads "version=<major>.<minor>.<patch>".
set(REVBRIDGE_VERSION_RESOURCES "${PROJECT_BINARY_DIR}/version-resources")
set(REVBRIDGE_VERSION_PROPERTIES "${REVBRIDGE_VERSION_RESOURCES}/revbridge/version.properties")
file(CONFIGURE OUTPUT "${REVBRIDGE_VERSION_PROPERTIES}"
  CONTENT "version=@PROJECT_VERSION@\n" @ONLY)

# A relative link bin/<name> -> ../lib/revbridge/<name>, installed as a link.
function(_revbridge_install_command name component)
  if(WIN32)
    return()
  endif()
  set(links "${PROJECT_BINARY_DIR}/install-links/bin")
  file(MAKE_DIRECTORY "${links}")
  file(RELATIVE_PATH target "/${REVBRIDGE_INSTALL_BINDIR}" "/${REVBRIDGE_INSTALL_LIBDIR}/${name}")
  file(CREATE_LINK "${target}" "${links}/${name}" SYMBOLIC)
  install(FILES "${links}/${name}" DESTINATION ${REVBRIDGE_INSTALL_BINDIR} COMPONENT ${component})
endfunction()

function(revbridge_install_runtime)
  cmake_parse_arguments(arg "COMMAND" "COMPONENT;DESCRIPTION" "" ${ARGN})
  if(NOT arg_COMPONENT)
    set(arg_COMPONENT runtime)
  endif()
  foreach(target IN LISTS arg_UNPARSED_ARGUMENTS)
    revbridge_version_info(${target} DESCRIPTION "${arg_DESCRIPTION}")
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
      install(TARGETS ${target} RUNTIME DESTINATION ${REVBRIDGE_INSTALL_LIBDIR}
              COMPONENT ${arg_COMPONENT})
      if(arg_COMMAND)
        get_target_property(name ${target} OUTPUT_NAME)
        if(NOT name)
          set(name ${target})
        endif()
        _revbridge_install_command("${name}${CMAKE_EXECUTABLE_SUFFIX}" ${arg_COMPONENT})
      endif()
    elseif(type STREQUAL "SHARED_LIBRARY" OR type STREQUAL "MODULE_LIBRARY")
      # Libraries are read, not run: no execute bits on Linux.
      install(TARGETS ${target}
        RUNTIME DESTINATION ${REVBRIDGE_INSTALL_LIBDIR} COMPONENT ${arg_COMPONENT}
        LIBRARY DESTINATION ${REVBRIDGE_INSTALL_LIBDIR} COMPONENT ${arg_COMPONENT}
                PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
        ARCHIVE DESTINATION lib COMPONENT import_libraries EXCLUDE_FROM_ALL)
    else()
      message(FATAL_ERROR "revbridge_install_runtime: ${target} is a ${type}")
    endif()
  endforeach()
endfunction()

function(revbridge_install_program)
  cmake_parse_arguments(arg "COMMAND;STRIP" "COMPONENT" "" ${ARGN})
  if(NOT arg_COMPONENT)
    set(arg_COMPONENT runtime)
  endif()
  install(PROGRAMS ${arg_UNPARSED_ARGUMENTS} DESTINATION ${REVBRIDGE_INSTALL_LIBDIR}
          COMPONENT ${arg_COMPONENT})
  foreach(file IN LISTS arg_UNPARSED_ARGUMENTS)
    get_filename_component(name "${file}" NAME)
    if(arg_COMMAND)
      _revbridge_install_command("${name}" ${arg_COMPONENT})
    endif()
    if(arg_STRIP)
      # The program may be of the other bitness, which only the other
      # mingw-w64 strip reads: the first strip that takes it.
      set(strips "${CMAKE_STRIP}")
      if(WIN32)
        foreach(tool i686-w64-mingw32-strip x86_64-w64-mingw32-strip)
          find_program(REVBRIDGE_STRIP_${tool} ${tool})
          if(REVBRIDGE_STRIP_${tool})
            list(APPEND strips "${REVBRIDGE_STRIP_${tool}}")
          endif()
        endforeach()
      endif()
      set(installed "\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${REVBRIDGE_INSTALL_LIBDIR}/${name}")
      install(CODE "if(CMAKE_INSTALL_DO_STRIP)
  set(stripped FALSE)
  foreach(strip IN ITEMS ${strips})
    execute_process(COMMAND \"\${strip}\" \"${installed}\" RESULT_VARIABLE failed ERROR_QUIET)
    if(NOT failed)
      set(stripped TRUE)
      break()
    endif()
  endforeach()
  if(NOT stripped)
    message(FATAL_ERROR \"no strip program takes ${installed}\")
  endif()
endif()" COMPONENT ${arg_COMPONENT})
    endif()
  endforeach()
endfunction()

function(revbridge_install_java)
  cmake_parse_arguments(arg "PRIVATE" "COMPONENT" "DEBIAN" ${ARGN})
  if(NOT arg_COMPONENT)
    set(arg_COMPONENT runtime)
  endif()
  foreach(jar IN LISTS arg_UNPARSED_ARGUMENTS)
    if(TARGET ${jar})
      get_target_property(file ${jar} JAR_FILE)
      if(NOT file)
        message(FATAL_ERROR "revbridge_install_java: target ${jar} has no JAR_FILE property")
      endif()
    else()
      set(file "${jar}")
    endif()
    if(arg_PRIVATE AND arg_DEBIAN AND NOT WIN32)
      # A copy of a library that Debian packages: the archives carry the
      # copy, the .deb links to the packaged one and depends on its package.
      list(GET arg_DEBIAN 0 package)
      list(GET arg_DEBIAN 1 system_jar)
      get_filename_component(name "${file}" NAME)
      install(FILES "${file}" DESTINATION ${REVBRIDGE_INSTALL_LIBDIR}
              COMPONENT ${arg_COMPONENT}_bundled)
      set(links "${PROJECT_BINARY_DIR}/install-links/debian")
      file(MAKE_DIRECTORY "${links}")
      file(RELATIVE_PATH target "/usr/${REVBRIDGE_INSTALL_LIBDIR}" "${system_jar}")
      file(CREATE_LINK "${target}" "${links}/${name}" SYMBOLIC)
      install(FILES "${links}/${name}" DESTINATION ${REVBRIDGE_INSTALL_LIBDIR}
              COMPONENT deb_${arg_COMPONENT} EXCLUDE_FROM_ALL)
      set_property(GLOBAL APPEND PROPERTY REVBRIDGE_DEB_DEPENDS_${arg_COMPONENT} "${package}")
    elseif(arg_PRIVATE)
      install(FILES "${file}" DESTINATION ${REVBRIDGE_INSTALL_LIBDIR} COMPONENT ${arg_COMPONENT})
    elseif(WIN32)
      install(FILES "${file}" DESTINATION ${REVBRIDGE_INSTALL_JAVADIR} COMPONENT ${arg_COMPONENT})
    else()
      # Debian's layout for public jars: <name>-<version>.jar, and <name>.jar
      # a link to it.
      get_filename_component(name "${file}" NAME_WE)
      set(versioned "${name}-${PROJECT_VERSION}.jar")
      set(links "${PROJECT_BINARY_DIR}/install-links/java")
      file(MAKE_DIRECTORY "${links}")
      file(CREATE_LINK "${versioned}" "${links}/${name}.jar" SYMBOLIC)
      install(FILES "${file}" DESTINATION ${REVBRIDGE_INSTALL_JAVADIR} RENAME "${versioned}"
              COMPONENT ${arg_COMPONENT})
      install(FILES "${links}/${name}.jar" DESTINATION ${REVBRIDGE_INSTALL_JAVADIR}
              COMPONENT ${arg_COMPONENT})
    endif()
  endforeach()
endfunction()
