if(WIN32)
  include(${CMAKE_CURRENT_LIST_DIR}/packaging-windows.cmake)
  return()
endif()

# Install rules for what is not a program (each program's own CMakeLists
# installs it to bin/), and the Debian package that cpack builds.
#
# `cmake --install` gives the man pages plain (as configured for this
# release, cmake/release.cmake), the copyright file and the sample listing
# among the examples; the package also carries the changelog, compresses the
# man pages and strips the programs, as Debian's policy asks
# (cmake/deb/package_files.cmake), and declares the static libraries built
# into the programs (cmake/deb/built_using.cmake).
set(kedra_man_pages kedra2.1 kedraf.1)
list(TRANSFORM kedra_man_pages PREPEND ${KEDRA_MAN_DIR}/ OUTPUT_VARIABLE kedra_man_files)
install(FILES ${kedra_man_files} DESTINATION share/man/man1)
configure_file(${PROJECT_SOURCE_DIR}/cmake/deb/copyright ${PROJECT_BINARY_DIR}/deb/copyright @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/deb/copyright DESTINATION share/doc/kedra)
install(FILES ${PROJECT_SOURCE_DIR}/samples/STATIONS DESTINATION share/doc/kedra/examples)

# Whoever builds the package is its maintainer, and names themself here; by
# default the KEDRA developers, at the address for bug reports.
set(KEDRA_PACKAGE_MAINTAINER "The KEDRA developers <${KEDRA_BUG_REPORT_ADDRESS}>"
    CACHE STRING "Maintainer field of the Debian package: NAME <EMAIL>")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kedra)
set(CPACK_PACKAGE_VENDOR "The KEDRA developers")
set(CPACK_PACKAGE_CONTACT "${KEDRA_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${KEDRA_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "convert station listings into station-names files")
# Control-file lines of at most 80 columns, each begun by one blank.
set(CPACK_PACKAGE_DESCRIPTION
    "KEDRA turns a text listing of network stations, one station a line with its
name and its node address, into the station-names file of a LAN analyser.

kedra2 asks for the listing and the destination at the console, with DOS-style
line editing; kedraf takes the listing's name from the environment variable
TEMPFILE and writes TEMPFILE.KDR in the current directory, for scripts.")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# A cross build's package is for its target's architecture, Debian's name
# for the compiler's target (i686-linux-gnu is i386), not for this machine's.
if(CMAKE_CROSSCOMPILING)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -dumpmachine OUTPUT_VARIABLE kedra_target_triple
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  execute_process(COMMAND dpkg-architecture -t ${kedra_target_triple} -qDEB_HOST_ARCH
                  OUTPUT_VARIABLE CPACK_DEBIAN_PACKAGE_ARCHITECTURE OUTPUT_STRIP_TRAILING_WHITESPACE
                  ERROR_QUIET RESULT_VARIABLE status)
  if(NOT status EQUAL 0 OR NOT CPACK_DEBIAN_PACKAGE_ARCHITECTURE)
    message(FATAL_ERROR "dpkg-architecture knows no Debian architecture for ${kedra_target_triple}")
  endif()
endif()
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# `strip` keeps the build ID note, so a debugger still finds the unstripped
# program of the same build.
set(CPACK_STRIP_FILES ON)
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/deb/package_files.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/deb/built_using.cmake)
# Read by package_files.cmake and built_using.cmake.
set(CPACK_KEDRA_SOURCE_DIR ${PROJECT_SOURCE_DIR})
set(CPACK_KEDRA_MAN_PAGES ${kedra_man_pages})
set(CPACK_KEDRA_PROGRAMS kedra2 kedraf)
set(CPACK_KEDRA_STRIP ${CMAKE_STRIP})
set(CPACK_KEDRA_STATIC_LINK_OPTION "${KEDRA_STATIC_LINK_OPTION}")
set(CPACK_KEDRA_CXX_COMPILER "${CMAKE_CXX_COMPILER}")
include(CPack)
