# Where the installed files go, and one-line install helpers for the
# project's programs, libraries and jars.
#
# Layout below the install prefix:
#   Windows  bin/                   the DLLs and programs
#   Linux    lib/revbridge/         the shared libraries (loaded by the JVM and
#                                   with dlopen: private to the package)
#            bin/                   the programs and launchers
#   both     share/java/            the jars
#            include/revbridge/     the provider-side headers
#            share/cmake/revbridge/ the CMake package (find_package(revbridge))
#   Linux    share/doc/revbridge/   the sample registry file
#
# Components: runtime (libraries, programs, the declarations jar), cli (the
# command-line client and its launchers: the part that needs a Java runtime
# of its own), development (headers and the CMake package).
#
#   revbridge_install_runtime(<target>... [COMPONENT <c>])
#       an executable into bin/, a shared library or module into the library
#       folder (bin/ on Windows); import libraries are not installed
#   revbridge_install_java(<jar>... [COMPONENT <c>])
#       jars into share/java/: a target of add_jar, a custom target whose
#       JAR_FILE property names the jar, or a file path; on Linux as
#       <name>-<version>.jar with <name>.jar a link to it
#   revbridge_install_program(<file>... [COMPONENT <c>])
#       scripts (launchers) into bin/, executable
#
# A launcher finds the rest by these paths relative to its own folder, so an
# unpacked archive works wherever it lies:
#   REVBRIDGE_INSTALL_BINDIR, REVBRIDGE_INSTALL_LIBDIR, REVBRIDGE_INSTALL_JAVADIR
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

function(revbridge_install_runtime)
  cmake_parse_arguments(arg "" "COMPONENT" "" ${ARGN})
  if(NOT arg_COMPONENT)
    set(arg_COMPONENT runtime)
  endif()
  foreach(target IN LISTS arg_UNPARSED_ARGUMENTS)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
      install(TARGETS ${target} RUNTIME DESTINATION ${REVBRIDGE_INSTALL_BINDIR}
              COMPONENT ${arg_COMPONENT})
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

function(revbridge_install_java)
  cmake_parse_arguments(arg "" "COMPONENT" "" ${ARGN})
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
    if(WIN32)
      install(FILES "${file}" DESTINATION ${REVBRIDGE_INSTALL_JAVADIR} COMPONENT ${arg_COMPONENT})
    else()
      # Debian's layout for public jars: <name>-<version>.jar, and <name>.jar
      # a link to it.
      get_filename_component(name "${file}" NAME_WE)
      set(versioned "${name}-${PROJECT_VERSION}.jar")
      set(link "${PROJECT_BINARY_DIR}/jar-links/${name}.jar")
      file(MAKE_DIRECTORY "${PROJECT_BINARY_DIR}/jar-links")
      file(CREATE_LINK "${versioned}" "${link}" SYMBOLIC)
      install(FILES "${file}" DESTINATION ${REVBRIDGE_INSTALL_JAVADIR} RENAME "${versioned}"
              COMPONENT ${arg_COMPONENT})
      install(FILES "${link}" DESTINATION ${REVBRIDGE_INSTALL_JAVADIR} COMPONENT ${arg_COMPONENT})
    endif()
  endforeach()
endfunction()

function(revbridge_install_program)
  cmake_parse_arguments(arg "" "COMPONENT" "" ${ARGN})
  if(NOT arg_COMPONENT)
    set(arg_COMPONENT runtime)
  endif()
  install(PROGRAMS ${arg_UNPARSED_ARGUMENTS} DESTINATION ${REVBRIDGE_INSTALL_BINDIR}
          COMPONENT ${arg_COMPONENT})
endfunction()
