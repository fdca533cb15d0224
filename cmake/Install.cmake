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
#   revbridge_install_runtime(<target>... [COMMAND] [COMPONENT <c>])
#       a shared library, module or executable into the runtime folder;
#       COMMAND: an executable for people, linked from bin/ on Linux.
#       Import libraries are not installed.
#   revbridge_install_program(<file>... [COMMAND] [COMPONENT <c>])
#       a script (a launcher) or a prebuilt program into the runtime folder,
#       executable; COMMAND as above
#   revbridge_install_java(<jar>... [PRIVATE] [COMPONENT <c>])
#       a jar: a target of add_jar, a custom target whose JAR_FILE property
#       names the jar, or a file path.  PRIVATE: into the runtime folder,
#       beside the launcher that runs it, under its own name.  Otherwise into
#       share/java/, on Linux as <name>-<version>.jar with <name>.jar a link.
set(REVBRIDGE_INSTALL_BINDIR bin)
if(WIN32)
  set(REVBRIDGE_INSTALL_LIBDIR bin)
else()
  set(REVBRIDGE_INSTALL_LIBDIR lib/revbridge)
endif()
set(REVBRIDGE_INSTALL_JAVADIR share/java)
set(REVBRIDGE_INSTALL_INCLUDEDIR include/revbridge)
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
  cmake_parse_arguments(arg "COMMAND" "COMPONENT" "" ${ARGN})
  if(NOT arg_COMPONENT)
    set(arg_COMPONENT runtime)
  endif()
  foreach(target IN LISTS arg_UNPARSED_ARGUMENTS)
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
  cmake_parse_arguments(arg "COMMAND" "COMPONENT" "" ${ARGN})
  if(NOT arg_COMPONENT)
    set(arg_COMPONENT runtime)
  endif()
  install(PROGRAMS ${arg_UNPARSED_ARGUMENTS} DESTINATION ${REVBRIDGE_INSTALL_LIBDIR}
          COMPONENT ${arg_COMPONENT})
  if(arg_COMMAND)
    foreach(file IN LISTS arg_UNPARSED_ARGUMENTS)
      get_filename_component(name "${file}" NAME)
      _revbridge_install_command("${name}" ${arg_COMPONENT})
    endforeach()
  endif()
endfunction()

function(revbridge_install_java)
  cmake_parse_arguments(arg "PRIVATE" "COMPONENT" "" ${ARGN})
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
    if(arg_PRIVATE)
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
