# Run by cpack once it has installed the files into its staging tree, before
# it builds the package: what only the Debian package carries.
#   - the programs, stripped already by cpack, without the compiler's
#     version notes (.comment), as Debian's own stripping leaves them;
#   - the man pages compressed (gzip -9n: no name, no time stamp, so that the
#     same page gives the same bytes);
#   - the changelog, CHANGELOG.md in Debian's form, as changelog.gz;
#   - lintian's overrides, each with the reason why its tag does not apply.
include(${CPACK_KEDRA_SOURCE_DIR}/cmake/debian_changelog.cmake)

set(usr "${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
set(doc "${usr}/share/doc/${CPACK_PACKAGE_NAME}")

function(_kedra_gzip file)
  execute_process(COMMAND gzip -9nf "${file}" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip -9n ${file} failed: ${status}")
  endif()
endfunction()

foreach(program IN LISTS CPACK_KEDRA_PROGRAMS)
  execute_process(COMMAND "${CPACK_KEDRA_STRIP}" --remove-section=.comment "${usr}/bin/${program}"
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${CPACK_KEDRA_STRIP} ${usr}/bin/${program} failed: ${status}")
  endif()
endforeach()

foreach(page IN LISTS CPACK_KEDRA_MAN_PAGES)
  _kedra_gzip("${usr}/share/man/man1/${page}")
endforeach()

kedra_debian_changelog("${CPACK_KEDRA_SOURCE_DIR}/CHANGELOG.md" "${CPACK_PACKAGE_NAME}"
                       "${CPACK_DEBIAN_PACKAGE_MAINTAINER}" "${doc}/changelog")
_kedra_gzip("${doc}/changelog")

# The overrides that fit how the programs were linked: a -static-pie program
# looks like a library to lintian, a -static one like a forgotten static link.
# Programs linked dynamically (a sanitizer build) need none.
if(CPACK_KEDRA_STATIC_LINK_OPTION)
  set(overrides "${CPACK_KEDRA_SOURCE_DIR}/cmake/deb/lintian-overrides")
  if(CPACK_KEDRA_STATIC_LINK_OPTION STREQUAL "-static")
    set(overrides "${overrides}-static")
  endif()
  file(MAKE_DIRECTORY "${usr}/share/lintian/overrides")
  file(COPY_FILE "${overrides}" "${usr}/share/lintian/overrides/${CPACK_PACKAGE_NAME}")
endif()
