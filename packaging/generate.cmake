# SPDX-License-Identifier: MIT
# generate.cmake: writes the manual page or the software-centre entry from
# its template, with what lives elsewhere filled in, at build time:
#   cmake -DWHAT=man -DKEY_TABLE=PROGRAM -DSOURCE_DIR=... -DTEMPLATE=... -DOUT=... -DVERSION=... \
#         -P generate.cmake
#     @KEYS@ every row that PROGRAM (tools/key_table.cpp) prints, the
#     program's own key table, so that a new key needs no edit here; @DATE@
#     the version's date in CHANGELOG.md.
#   cmake -DWHAT=metainfo ... -P generate.cmake
#     @RELEASES@ one <release> for each "## [X.Y.Z] - YYYY-MM-DD" of
#     CHANGELOG.md, newest first, with its first line of prose; @SUMMARY@
#     the project's description with a capital.
# Every other @NAME@ is filled by configure_file from the variables given
# with -D.
cmake_minimum_required(VERSION 3.20)

# lines_of(FILE VAR): FILE's lines as a list, a semicolon in them kept.
function(lines_of file out)
  file(READ "${file}" text)
  string(REPLACE ";" "\\;" text "${text}")
  string(REPLACE "\n" ";" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

lines_of("${SOURCE_DIR}/CHANGELOG.md" changelog)

# The date of VERSION's entry, else (a version not yet released) today's,
# which SOURCE_DATE_EPOCH fixes where it is set.
set(DATE "")
foreach(line IN LISTS changelog)
  if(line MATCHES "^## \\[${VERSION}\\] - ([0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9])$")
    set(DATE "${CMAKE_MATCH_1}")
  endif()
endforeach()
if(DATE STREQUAL "")
  string(TIMESTAMP DATE "%Y-%m-%d" UTC)
endif()

# to_roff(TEXT VAR): TEXT made safe for the lines of the man page.
function(to_roff text out)
  string(REPLACE "\\" "\\e" text "${text}")
  string(REPLACE "-" "\\-" text "${text}")
  # Lines of at most 72 bytes, as manual pages keep them; one that starts
  # with a dot or an apostrophe would be a request.
  string(REPLACE ";" "\\;" text "${text}")
  string(REPLACE " " ";" words "${text}")
  set(lines "")
  set(line "")
  foreach(word IN LISTS words)
    string(LENGTH "${line} ${word}" length)
    if(line STREQUAL "")
      set(line "${word}")
    elseif(length GREATER 72)
      string(APPEND lines "${line}\n")
      set(line "${word}")
    else()
      string(APPEND line " ${word}")
    endif()
  endforeach()
  string(APPEND lines "${line}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" lines "${lines}")
  set(${out} "${lines}" PARENT_SCOPE)
endfunction()

if(WHAT STREQUAL "man")
  execute_process(COMMAND "${KEY_TABLE}" OUTPUT_VARIABLE table RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${KEY_TABLE} could not print the key table (${status})")
  endif()
  string(REPLACE ";" "\\;" table "${table}")
  string(REPLACE "\n" ";" rows "${table}")
  set(KEYS "")
  foreach(row IN LISTS rows)
    if(row STREQUAL "")
      continue()
    endif()
    if(NOT row MATCHES "^([^\t]+)\t([^\t]+)$")
      message(FATAL_ERROR "${KEY_TABLE} printed a row that is not LABEL<tab>EFFECT: '${row}'")
    endif()
    set(effect "${CMAKE_MATCH_2}")
    to_roff("${CMAKE_MATCH_1}" key)
    to_roff("${effect}" effect)
    string(APPEND KEYS ".TP\n.B ${key}\n${effect}\n")
  endforeach()
  if(KEYS STREQUAL "")
    message(FATAL_ERROR "${KEY_TABLE} printed no key")
  endif()
  string(REGEX REPLACE "\n$" "" KEYS "${KEYS}")
elseif(WHAT STREQUAL "metainfo")
  # The summary is the package's, with a capital as AppStream asks.
  string(SUBSTRING "${PROJECT_DESCRIPTION}" 0 1 first)
  string(SUBSTRING "${PROJECT_DESCRIPTION}" 1 -1 rest)
  string(TOUPPER "${first}" first)
  set(SUMMARY "${first}${rest}")
  set(RELEASES "")
  set(open FALSE)
  foreach(line IN LISTS changelog ITEMS "## end")
    if(line MATCHES "^## ")
      if(open)
        string(APPEND RELEASES "    </release>\n")
        set(open FALSE)
      endif()
      if(line MATCHES "^## \\[([0-9][0-9.]*)\\] - ([0-9-]+)$")
        string(APPEND RELEASES "    <release version=\"${CMAKE_MATCH_1}\" date=\"${CMAKE_MATCH_2}\">\n")
        set(open TRUE)
        set(said FALSE)
      endif()
    elseif(open AND NOT said AND NOT line STREQUAL "" AND NOT line MATCHES "^#")
      # The entry's first line of prose is its description.
      string(REPLACE "&" "&amp;" line "${line}")
      string(REPLACE "<" "&lt;" line "${line}")
      string(REPLACE ">" "&gt;" line "${line}")
      string(REPLACE "`" "" line "${line}")
      string(REGEX REPLACE "^- " "" line "${line}")
      string(APPEND RELEASES "      <description>\n        <p>${line}</p>\n      </description>\n")
      set(said TRUE)
    endif()
  endforeach()
  if(RELEASES STREQUAL "")
    message(FATAL_ERROR "CHANGELOG.md has no entry '## [X.Y.Z] - YYYY-MM-DD'")
  endif()
  string(REGEX REPLACE "\n$" "" RELEASES "${RELEASES}")
else()
  message(FATAL_ERROR "WHAT must be man or metainfo")
endif()

configure_file("${TEMPLATE}" "${OUT}" @ONLY)
