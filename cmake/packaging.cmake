if(WIN32)
  include(${CMAKE_CURRENT_LIST_DIR}/packaging-windows.cmake)
  return()
endif()

# Installs the man pages beside the programs (each program's own CMakeLists
# installs it to bin/) and describes the Debian package that cpack builds.
install(FILES ${PROJECT_SOURCE_DIR}/man/kedra2.1 ${PROJECT_SOURCE_DIR}/man/kedraf.1
        DESTINATION share/man/man1)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kedra)
set(CPACK_PACKAGE_VENDOR "KEDRA project")
set(CPACK_PACKAGE_CONTACT "KEDRA maintainers <maintainers@kedra.invalid>")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "convert station listings into station-names files")
set(CPACK_PACKAGE_DESCRIPTION
    "kedra2 asks for a station listing and a destination at the console; kedraf \
takes the listing's name from the environment variable TEMPFILE and writes \
TEMPFILE.KDR. Both turn the listing into the station-names file of a LAN analyser.")
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
include(CPack)
