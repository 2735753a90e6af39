# What a release says about itself, each from one place: the version from
# project(), its day from the CHANGELOG.md section of that version, the
# copyright line from LICENSE, and the address for bug reports from the cache
# variable KEDRA_BUG_REPORT_ADDRESS, which whoever builds the programs may set.
# --help and --version, the man pages and the package all take them from here.
#
# Sets KEDRA_RELEASE_DATE (YYYY-MM-DD), KEDRA_COPYRIGHT ("YEAR HOLDER") and
# KEDRA_MAN_DIR, the folder of the man pages as configured for this build.

set(KEDRA_BUG_REPORT_ADDRESS "bugs@kedra.invalid"
    CACHE STRING "Where users report bugs: shown by --help, the man pages and the package")
# The address goes into C++ strings, roff text and a control file alike: a
# mail address or a web address of plain characters, so that no quoting is
# needed in any of them.
if(NOT KEDRA_BUG_REPORT_ADDRESS MATCHES "^[A-Za-z0-9@._+:/~=%?&#-]+$")
  message(FATAL_ERROR "KEDRA_BUG_REPORT_ADDRESS '${KEDRA_BUG_REPORT_ADDRESS}': a mail or web "
                      "address of letters, digits and @._+:/~=%?&#- only")
endif()

file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE kedra_copyright_line REGEX "^Copyright \\(c\\) " LIMIT_COUNT 1)
if(NOT kedra_copyright_line MATCHES "^Copyright \\(c\\) ([0-9][^\"\\]*)$")
  message(FATAL_ERROR "LICENSE holds no line 'Copyright (c) YEAR HOLDER' without quotes and "
                      "backslashes")
endif()
set(KEDRA_COPYRIGHT "${CMAKE_MATCH_1}")

string(REPLACE "." "\\." kedra_version_pattern "${PROJECT_VERSION}")
file(STRINGS ${PROJECT_SOURCE_DIR}/CHANGELOG.md kedra_release_heading
     REGEX "^## ${kedra_version_pattern} - " LIMIT_COUNT 1)
if(NOT kedra_release_heading MATCHES " - ([0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9])$")
  message(FATAL_ERROR "CHANGELOG.md holds no section '## ${PROJECT_VERSION} - YYYY-MM-DD': "
                      "a version is raised together with its changelog")
endif()
set(KEDRA_RELEASE_DATE "${CMAKE_MATCH_1}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/CHANGELOG.md)

# The man pages with the release's version, day and bug address in place. A
# hyphen of the address is written as roff's minus sign, so that it can be
# copied from the page as it is.
string(REPLACE "-" "\\-" KEDRA_BUG_REPORT_ADDRESS_ROFF "${KEDRA_BUG_REPORT_ADDRESS}")
set(KEDRA_MAN_DIR ${PROJECT_BINARY_DIR}/man)
foreach(page kedra2.1 kedraf.1)
  configure_file(${PROJECT_SOURCE_DIR}/man/${page} ${KEDRA_MAN_DIR}/${page} @ONLY)
endforeach()
