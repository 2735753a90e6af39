# kedra2's contact block: the seven lines shown at the end of every run
# (company name, post-office box, street, city and province, postal code,
# voice telephone, fax telephone). Whoever builds the programs names a text
# file of seven lines; it is checked here, so that a wrong file stops the
# configuration instead of reaching every user's screen.
#
#   kedra_contact_block_header(FILE HEADER)
#     checks FILE and writes HEADER, a C++ header that defines
#     kedra::kContactBlock, the seven lines as std::string_view.
#
# The file holds exactly seven lines, each ended by a line feed (the last one
# may lack it), of the printable bytes 20h to 7Eh only: no tab, no carriage
# return, no byte from 7Fh up. An empty line is allowed.
#
# Run as a script, it checks a file and writes a header without a build:
#   cmake -DKEDRA_CONTACT_BLOCK=FILE -DHEADER=OUT.h -P cmake/contact_block.cmake

function(kedra_contact_block_header file header)
  if(NOT EXISTS "${file}" OR IS_DIRECTORY "${file}")
    message(FATAL_ERROR "KEDRA_CONTACT_BLOCK: no such file: ${file}")
  endif()
  file(READ "${file}" hex HEX)
  string(REGEX MATCHALL ".." bytes "${hex}")

  # Each line as the body of a C++ string literal.
  set(literals "")
  set(line "")
  set(count 0)
  set(column 0)
  set(open FALSE)
  foreach(byte IN LISTS bytes)
    if(byte STREQUAL "0a")
      math(EXPR count "${count} + 1")
      if(count GREATER 7)
        break()
      endif()
      string(APPEND literals "    \"${line}\",\n")
      set(line "")
      set(column 0)
      set(open FALSE)
      continue()
    endif()
    set(open TRUE)
    math(EXPR column "${column} + 1")
    if(NOT byte MATCHES "^(2[0-9a-f]|[3-6][0-9a-f]|7[0-9a-e])$")
      math(EXPR line_number "${count} + 1")
      string(TOUPPER "${byte}" shown)
      message(FATAL_ERROR "KEDRA_CONTACT_BLOCK: ${file}, line ${line_number}, column ${column}: "
                          "byte ${shown}h is not printable; the seven lines may hold the bytes "
                          "20h to 7Eh only, each line ended by a line feed")
    endif()
    math(EXPR code "0x${byte}")
    string(ASCII ${code} char)
    # Quote and backslash escaped; a question mark too, so that no pair of
    # them reads as a trigraph to an older compiler.
    if(char STREQUAL "\"" OR char STREQUAL "\\" OR char STREQUAL "?")
      string(APPEND line "\\")
    endif()
    string(APPEND line "${char}")
  endforeach()
  if(open)
    math(EXPR count "${count} + 1")
    string(APPEND literals "    \"${line}\",\n")
  endif()
  if(NOT count EQUAL 7)
    if(count GREATER 7)
      set(count "more than 7")
    endif()
    message(FATAL_ERROR "KEDRA_CONTACT_BLOCK: ${file} holds ${count} lines; the contact block "
                        "is seven lines: company name, post-office box, street, city and "
                        "province, postal code, voice telephone, fax telephone")
  endif()

  file(CONFIGURE OUTPUT "${header}" @ONLY CONTENT [[
// Generated at configuration from @file@; do not edit.
// kedra2's contact block: the seven lines that close every run.
#pragma once

#include <array>
#include <string_view>

namespace kedra {

inline constexpr std::array<std::string_view, 7> kContactBlock = {
@literals@};

}  // namespace kedra
]])
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  kedra_contact_block_header("${KEDRA_CONTACT_BLOCK}" "${HEADER}")
endif()
