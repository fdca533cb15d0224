# Export control for the JNI libraries.
#
# revbridge_exports(<target> <list-file> <class-prefix> <decorate>)
#   list-file:    lines "<java method> <stdcall argument bytes>"; '#' starts a comment
#   class-prefix: the JNI name prefix, e.g. Java_com_example_Cls_
#   decorate:     ON to export the stdcall-decorated names on 32-bit Windows
#                 (_name@N), OFF to export plain names everywhere
#
# Linux: a version script makes the listed symbols global and everything else
# local, so no symbol of ours or of the C++ runtime leaks out.  Windows: a
# module-definition file lists exactly the exports.
function(revbridge_exports target list_file prefix decorate)
  file(STRINGS "${list_file}" lines REGEX "^[^#]")
  set(def "EXPORTS\n")
  set(map "{\n  global:\n")
  foreach(line IN LISTS lines)
    string(REGEX MATCH "^([^ ]+) +([0-9]+)" ok "${line}")
    if(NOT ok)
      message(FATAL_ERROR "${list_file}: bad line '${line}'")
    endif()
    # JNI short name: a '_' of the method name is escaped as "_1".
    string(REPLACE "_" "_1" escaped "${CMAKE_MATCH_1}")
    set(symbol "${prefix}${escaped}")
    set(bytes "${CMAKE_MATCH_2}")
    if(WIN32 AND CMAKE_SIZEOF_VOID_P EQUAL 4)
      if(decorate)
        string(APPEND def "  _${symbol}@${bytes} = ${symbol}@${bytes}\n")
      else()
        string(APPEND def "  ${symbol} = ${symbol}@${bytes}\n")
      endif()
    else()
      string(APPEND def "  ${symbol}\n")
    endif()
    string(APPEND map "    ${symbol};\n")
  endforeach()
  string(APPEND map "  local: *;\n};\n")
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
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${list_file}")
endfunction()
