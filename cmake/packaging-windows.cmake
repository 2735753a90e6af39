# The Windows zip: both programs, a short text for Windows (how to run them
# from cmd.exe and PowerShell, the sample, line ends), the sample listing and
# the licence. The text is the release's (version, bug-report address), with
# Windows line ends.
configure_file(${PROJECT_SOURCE_DIR}/cmake/windows/README.txt ${PROJECT_BINARY_DIR}/windows/README.txt
               @ONLY NEWLINE_STYLE CRLF)
install(FILES ${PROJECT_BINARY_DIR}/windows/README.txt ${PROJECT_SOURCE_DIR}/samples/STATIONS
              ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION .)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME kedra)
set(CPACK_PACKAGE_VENDOR "KEDRA project")
set(CPACK_PACKAGE_FILE_NAME kedra-${PROJECT_VERSION}-windows-x86_64)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
