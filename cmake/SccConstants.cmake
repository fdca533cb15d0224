# SPDX-License-Identifier: Apache-2.0
# The SCC API's constants made from include/revbridge/scc_api.h, so that
# nothing else declares them again and nothing can drift: for Java
# revbridge/SccResult.java (result codes and their names),
# revbridge/SccStatus.java (file status bits, and the names of the bits of a
# value as scc prints them), revbridge/SccMessage.java (the message types
# that begin each entry of _getErrList) and revbridge/SccCapability.java
# (capability bits and their names); for revdoctor scc_name_tables.h (the
# names of result codes and capability bits).  Written when CMake runs; a
# change of the header runs it again at the next build.
#
# Sets REVBRIDGE_JAVA_GENERATED (the folder the package lies in),
# REVBRIDGE_JAVA_CONSTANTS (the four files) and REVBRIDGE_SCC_NAMES_DIR (the
# folder of scc_name_tables.h).
set(header "${PROJECT_SOURCE_DIR}/include/revbridge/scc_api.h")
set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${header}")
set(REVBRIDGE_JAVA_GENERATED "${PROJECT_BINARY_DIR}/java-generated")
set(REVBRIDGE_SCC_NAMES_DIR "${PROJECT_BINARY_DIR}/scc-names")
# A value is a number, or one whose bit pattern is negative as a Long
# written static_cast<Long>(0x...u); Java is given the number.
set(declaration "^constexpr Long (SCC_[A-Z0-9_]+) = (static_cast<Long>\\()?(-?(0x)?[0-9A-Fa-f]+)(u\\))?;")
file(STRINGS "${header}" declarations REGEX "${declaration}")

# revbridge_scc_constants(<regex> <Java type> <out: Java fields>
#                         <out: Java name table rows> <out: C++ name table rows>):
# the declarations whose names match, in the header's order.
function(revbridge_scc_constants pattern type fields_var rows_var cpp_rows_var)
  set(fields "")
  set(rows "")
  set(cpp_rows "")
  foreach(line IN LISTS declarations)
    string(REGEX MATCH "${declaration}" _ "${line}")
    set(name "${CMAKE_MATCH_1}")
    set(value "${CMAKE_MATCH_3}")
    if(name MATCHES "${pattern}")
      string(APPEND fields "    public static final ${type} ${name} = ${value};\n")
      string(APPEND rows "        {\"${name}\", \"${value}\"},\n")
      string(APPEND cpp_rows "    {\"${name}\", scc::${name}},\n")
    endif()
  endforeach()
  if(fields STREQUAL "")
    message(FATAL_ERROR "no constants matching ${pattern} in ${header}")
  endif()
  set(${fields_var} "${fields}" PARENT_SCOPE)
  set(${rows_var} "${rows}" PARENT_SCOPE)
  set(${cpp_rows_var} "${cpp_rows}" PARENT_SCOPE)
endfunction()

revbridge_scc_constants("^SCC_(OK|E_[A-Z0-9_]+|I_[A-Z0-9_]+)$" long result_fields result_rows result_cpp_rows)
revbridge_scc_constants("^SCC_STATUS_[A-Z0-9_]+$" int status_fields status_rows status_cpp_rows)
revbridge_scc_constants("^SCC_MSG_(INFO|WARNING|ERROR|STATUS|DOCANCEL|STARTCANCEL|STOPCANCEL)$" int message_fields message_rows message_cpp_rows)
revbridge_scc_constants("^SCC_CAP_[A-Z0-9_]+$" long capability_fields capability_rows capability_cpp_rows)

set(preamble "// SPDX-License-Identifier: Apache-2.0
// Made by cmake/SccConstants.cmake from include/revbridge/scc_api.h.
package revbridge;
")
set(table_code "
    private static String named(String[][] table, long value) {
        for (String[] row : table) {
            if (Long.decode(row[1]) == value) return row[0];
        }
        return null;
    }
")

# revbridge_java_class(<class> <family> <imports> <comment> <methods>):
# revbridge/<class>.java, a class of the fields and the name table of the
# <family> (result, status, message or capability) made above, after its
# imports and its comment's lines, with its methods.
function(revbridge_java_class class family imports comment methods)
  set(fields "${${family}_fields}")
  set(rows "${${family}_rows}")
  string(CONFIGURE "${methods}" methods @ONLY)
  file(CONFIGURE OUTPUT "${REVBRIDGE_JAVA_GENERATED}/revbridge/${class}.java" @ONLY CONTENT "@preamble@
@imports@/**
@comment@
 */
public final class @class@ {
    private @class@() {}

@fields@
    private static final String[][] NAMES = {
@rows@    };

@methods@}
")
endfunction()

revbridge_java_class(SccResult result "" [=[
 * The result codes of the SCC API, as the natives return them (a provider's
 * 32-bit code widened to long with its sign): errors below 0, SCC_OK, and
 * informational codes above it.]=] [=[
    /** SCC_OK, SCC_I_..., SCC_E_..., or "SCC code N" for a code the API does not name. */
    public static String name(long code) {
        String name = named(NAMES, code);
        return name != null ? name : "SCC code " + code;
    }

    /** An error: below 0 (the API's IS_SCC_ERROR). */
    public static boolean isError(long code) {
        return code < 0;
    }
@table_code@]=])

revbridge_java_class(SccStatus status [=[
import java.util.ArrayList;
import java.util.List;

]=] [=[
 * The file status bits of the SCC API, as _queryInfo returns them: a value
 * of bits, SCC_STATUS_NOTCONTROLLED (0) when none is set, or the whole
 * value SCC_STATUS_INVALID (-1) when the provider could not tell.]=] [=[
    /**
     * The names of a value as scc prints them: SCC_STATUS_INVALID for -1,
     * SCC_STATUS_NOTCONTROLLED for 0, else the name of each bit set, lowest
     * first, and the bits the API does not name as one hexadecimal number.
     */
    public static List<String> names(int status) {
        List<String> names = new ArrayList<String>();
        if (status == SCC_STATUS_INVALID || status == SCC_STATUS_NOTCONTROLLED) {
            names.add(status == SCC_STATUS_INVALID ? "SCC_STATUS_INVALID" : "SCC_STATUS_NOTCONTROLLED");
            return names;
        }
        int unnamed = status;
        for (int bit = 0; bit < 32; bit++) {
            int value = 1 << bit;
            String name = (status & value) != 0 ? named(NAMES, value) : null;
            if (name != null) {
                names.add(name);
                unnamed &= ~value;
            }
        }
        if (unnamed != 0) names.add(String.format("0x%x", unnamed));
        return names;
    }
@table_code@]=])

revbridge_java_class(SccMessage message "" [=[
 * The message types of the SCC API.  Each entry of _getErrList is the type's
 * number, one space, and the provider's text: "3 revgit: ..." is an error.]=] [=[
    /** SCC_MSG_INFO, ..., or "message type N" for a type the API does not name. */
    public static String name(int type) {
        String name = named(NAMES, type);
        return name != null ? name : "message type " + type;
    }

    /** The type of an entry of _getErrList (0 when it has none), and its text. */
    public static int typeOf(String entry) {
        int blank = entry.indexOf(' ');
        try {
            return Integer.parseInt(blank < 0 ? entry : entry.substring(0, blank));
        } catch (NumberFormatException e) {
            return 0;
        }
    }

    /** The text of an entry of _getErrList: what follows its type. */
    public static String textOf(String entry) {
        int blank = entry.indexOf(' ');
        return blank < 0 ? "" : entry.substring(blank + 1);
    }
@table_code@]=])

revbridge_java_class(SccCapability capability [=[
import java.util.ArrayList;
import java.util.List;

]=] [=[
 * The capability bits of the SCC API, as _getCapabilities returns them (the
 * provider's 32-bit value widened to long with its sign).]=] [=[
    /** The SCC_CAP_ names of the bits set, lowest bit first. */
    public static List<String> names(long bits) {
        List<String> names = new ArrayList<String>();
        for (String[] row : NAMES) {
            if ((bits & Long.decode(row[1])) != 0) names.add(row[0]);
        }
        return names;
    }
]=])

file(CONFIGURE OUTPUT "${REVBRIDGE_SCC_NAMES_DIR}/scc_name_tables.h" @ONLY CONTENT "// SPDX-License-Identifier: Apache-2.0
// Made by cmake/SccConstants.cmake from include/revbridge/scc_api.h: the
// names of its result codes and capability bits, in its order.
#pragma once

#include \"revbridge/scc_api.h\"

namespace scc_names {

struct Named {
  const char* name;
  scc::Long value;
};

constexpr Named kResults[] = {
@result_cpp_rows@};

constexpr Named kCapabilities[] = {
@capability_cpp_rows@};

}  // namespace scc_names
")

set(REVBRIDGE_JAVA_CONSTANTS
  "${REVBRIDGE_JAVA_GENERATED}/revbridge/SccResult.java"
  "${REVBRIDGE_JAVA_GENERATED}/revbridge/SccStatus.java"
  "${REVBRIDGE_JAVA_GENERATED}/revbridge/SccMessage.java"
  "${REVBRIDGE_JAVA_GENERATED}/revbridge/SccCapability.java")
