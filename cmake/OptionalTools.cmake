# revbridge_optional_tools(<result> <what> <program>...): tests that need
# programs beyond those of the build are defined only where the programs are.
# Sets <result> to TRUE when every program is found; otherwise says once,
# at configure time, which ones are missing, e.g.
# "packaging tests need lintian: not found".  scripts/test.sh installs them
# all, so CI defines and runs every such test.
function(revbridge_optional_tools result what)
  set(missing "")
  foreach(program IN LISTS ARGN)
    string(MAKE_C_IDENTIFIER "${program}" id)
    string(TOUPPER "REVBRIDGE_TOOL_${id}" var)
    find_program(${var} ${program})
    if(NOT ${var})
      list(APPEND missing ${program})
    endif()
  endforeach()
  if(missing)
    list(JOIN missing ", " names)
    message(STATUS "${what} need ${names}: not found")
    set(${result} FALSE PARENT_SCOPE)
  else()
    set(${result} TRUE PARENT_SCOPE)
  endif()
endfunction()
