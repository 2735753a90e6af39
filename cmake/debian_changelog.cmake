# Puts CHANGELOG.md into the form of a Debian changelog, as a native package
# carries it (usr/share/doc/PACKAGE/changelog.gz).
#
#   kedra_debian_changelog(MARKDOWN PACKAGE MAINTAINER OUTPUT)
#
# MARKDOWN is read strictly: text before the first version is left out; a
# version is "## VERSION - YYYY-MM-DD"; inside it every line is an entry
# ("- text"), its continuation ("  text"), a group of the entries after it
# ("### New", which Debian's form writes "[ New ]") or empty. Anything else
# stops the packaging with its line number, so that a changelog the package
# would show wrongly is never shipped. The changelog keeps days only; each version's
# trailer line gives midnight UTC of its day.

# The day of the week of a date (Sakamoto's method), as Debian writes it.
function(_kedra_weekday year month day out_var)
  set(offsets 0 3 2 5 0 3 5 1 4 6 2 4)
  math(EXPR index "${month} - 1")
  list(GET offsets ${index} offset)
  if(month LESS 3)
    math(EXPR year "${year} - 1")
  endif()
  math(EXPR weekday "(${year} + ${year} / 4 - ${year} / 100 + ${year} / 400 + ${offset} + ${day}) % 7")
  set(names Sun Mon Tue Wed Thu Fri Sat)
  list(GET names ${weekday} name)
  set(${out_var} "${name}" PARENT_SCOPE)
endfunction()

function(kedra_debian_changelog markdown package maintainer output)
  file(READ "${markdown}" text)
  set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  set(result "")
  set(trailer "")
  set(number 0)
  # Line by line with string(FIND), never as a CMake list: an entry may hold
  # semicolons and brackets.
  while(NOT text STREQUAL "")
    string(FIND "${text}" "\n" end)
    if(end EQUAL -1)
      set(line "${text}")
      set(text "")
    else()
      string(SUBSTRING "${text}" 0 ${end} line)
      math(EXPR rest "${end} + 1")
      string(SUBSTRING "${text}" ${rest} -1 text)
    endif()
    math(EXPR number "${number} + 1")

    if(line MATCHES "^## ([0-9][0-9A-Za-z.+~]*) - ([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])$")
      set(version "${CMAKE_MATCH_1}")
      set(year "${CMAKE_MATCH_2}")
      math(EXPR month "${CMAKE_MATCH_3}")
      math(EXPR day "${CMAKE_MATCH_4}")
      if(month LESS 1 OR month GREATER 12 OR day LESS 1 OR day GREATER 31)
        message(FATAL_ERROR "${markdown}:${number}: no such date: ${line}")
      endif()
      _kedra_weekday(${year} ${month} ${day} weekday)
      math(EXPR index "${month} - 1")
      list(GET months ${index} month_name)
      string(APPEND result "${trailer}${package} (${version}) unstable; urgency=medium\n\n")
      set(grouped FALSE)
      set(trailer "\n -- ${maintainer}  ${weekday}, ${day} ${month_name} ${year} 00:00:00 +0000\n\n")
    elseif(trailer STREQUAL "")
      # The title and the introduction, before the first version.
    elseif(line MATCHES "^### (.+)$")
      if(grouped)
        string(APPEND result "\n")
      endif()
      string(APPEND result "  [ ${CMAKE_MATCH_1} ]\n")
      set(grouped TRUE)
    elseif(line MATCHES "^- (.+)$")
      string(APPEND result "  * ${CMAKE_MATCH_1}\n")
    elseif(line MATCHES "^  ([^ ].*)$")
      string(APPEND result "    ${CMAKE_MATCH_1}\n")
    elseif(NOT line STREQUAL "")
      message(FATAL_ERROR "${markdown}:${number}: a version holds entries (\"- \"), their "
                          "continuations (two spaces), groups (\"### \") and empty lines only: "
                          "${line}")
    endif()
  endwhile()
  if(trailer STREQUAL "")
    message(FATAL_ERROR "${markdown} holds no version (\"## VERSION - YYYY-MM-DD\")")
  endif()
  # The last trailer without the empty line that would separate a next version.
  string(REGEX REPLACE "\n\n$" "\n" trailer "${trailer}")
  file(WRITE "${output}" "${result}${trailer}")
endfunction()
