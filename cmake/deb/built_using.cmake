# Run by cpack once it has built the package: the Built-Using field (Debian
# policy 7.8), which names the source packages of the static libraries that
# the programs hold, as they are on the machine that packages them.
#
# The libraries are the ones the compiler of the build links statically: the
# C library, the C++ library and GCC's run-time support. Each is found where
# that compiler finds it (-print-file-name), its Debian package by dpkg's own
# record of the file, and the package's source and version by dpkg-query.
# A cross compiler's libraries thus name its cross packages' sources.
#
# cpack writes no such field itself, so the control file of the package it
# made is given the field and put back in its place in the archive; the
# programs and every other file of the package stay as cpack made them.
# Programs linked dynamically hold no library, and their package none of it.
if(NOT CPACK_KEDRA_STATIC_LINK_OPTION)
  return()
endif()

function(_kedra_run out_var)
  execute_process(COMMAND ${ARGN} OUTPUT_VARIABLE output ERROR_VARIABLE errors
                  RESULT_VARIABLE status OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT status EQUAL 0)
    list(JOIN ARGN " " command)
    message(FATAL_ERROR "Built-Using: ${command} failed (${status}): ${errors}")
  endif()
  set(${out_var} "${output}" PARENT_SCOPE)
endfunction()

# The Debian package that holds `file`: by its path as the compiler gives it,
# or, where dpkg recorded it through a directory link, by its real path.
function(_kedra_package_of file out_var)
  cmake_path(NORMAL_PATH file OUTPUT_VARIABLE normal)
  file(REAL_PATH "${file}" real)
  foreach(path IN ITEMS "${normal}" "${real}")
    execute_process(COMMAND dpkg-query --search "${path}" OUTPUT_VARIABLE found
                    ERROR_QUIET RESULT_VARIABLE status)
    # "PACKAGE[:ARCH]: PATH"; a file that two packages share cannot be told
    # apart here, and is refused below.
    if(status EQUAL 0 AND found MATCHES "^([^ ,:]+(:[^ ,:]+)?): ")
      set(${out_var} "${CMAKE_MATCH_1}" PARENT_SCOPE)
      return()
    endif()
  endforeach()
  message(FATAL_ERROR "Built-Using: no single Debian package holds ${file}")
endfunction()

set(built_using "")
foreach(library IN ITEMS libc.a libstdc++.a libgcc.a libgcc_eh.a)
  _kedra_run(file "${CPACK_KEDRA_CXX_COMPILER}" -print-file-name=${library})
  if(NOT IS_ABSOLUTE "${file}" OR NOT EXISTS "${file}")
    message(FATAL_ERROR "Built-Using: ${CPACK_KEDRA_CXX_COMPILER} finds no ${library}")
  endif()
  _kedra_package_of("${file}" package)
  _kedra_run(source dpkg-query --show "--showformat=\${source:Package} (= \${source:Version})"
             "${package}")
  list(APPEND built_using "${source}")
endforeach()
list(REMOVE_DUPLICATES built_using)
list(SORT built_using)
list(JOIN built_using ", " built_using)

foreach(deb IN LISTS CPACK_PACKAGE_FILES)
  if(NOT deb MATCHES "\\.deb$")
    continue()
  endif()
  set(work "${CPACK_TEMPORARY_DIRECTORY}/built-using")
  file(REMOVE_RECURSE "${work}")
  file(MAKE_DIRECTORY "${work}/control")
  _kedra_run(members ar t "${deb}")
  string(REGEX MATCH "control\\.tar(\\.[a-z0-9]+)?" member "${members}")
  if(NOT member)
    message(FATAL_ERROR "Built-Using: ${deb} holds no control archive: ${members}")
  endif()
  execute_process(COMMAND ar p "${deb}" "${member}" OUTPUT_FILE "${work}/${member}"
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "Built-Using: ar p ${deb} ${member} failed (${status})")
  endif()
  _kedra_run(ignored tar -xf "${work}/${member}" -C "${work}/control")
  file(READ "${work}/control/control" control)
  # The field goes before the description, which ends the control file.
  string(FIND "${control}" "\nDescription: " at)
  if(at EQUAL -1)
    message(FATAL_ERROR "Built-Using: the control file of ${deb} has no Description")
  endif()
  string(SUBSTRING "${control}" 0 ${at} head)
  string(SUBSTRING "${control}" ${at} -1 tail)
  file(WRITE "${work}/control/control" "${head}\nBuilt-Using: ${built_using}${tail}")
  # As dpkg-deb makes a control archive: the files by name, owned by root,
  # readable by all, with their times; then in the place of the old one.
  file(GLOB names RELATIVE "${work}/control" "${work}/control/*")
  list(SORT names)
  list(TRANSFORM names PREPEND "./")
  file(MAKE_DIRECTORY "${work}/new")
  _kedra_run(ignored tar --create --auto-compress --file "${work}/new/${member}"
             --directory "${work}/control" --owner=0 --group=0 --numeric-owner
             --mode=u=rw,go=r --format=gnu ${names})
  _kedra_run(ignored ar r "${deb}" "${work}/new/${member}")
  file(REMOVE_RECURSE "${work}")
  message(STATUS "Built-Using: ${built_using}")
endforeach()
