# The link option of a static program: -static-pie where the toolchain can
# link it, so that the programs keep their randomised addresses; plain
# -static otherwise (a toolchain without the start files of a static-pie
# program, such as Debian's s390x cross compiler, fails to link with it).
# KEDRA_STATIC_LINK_OPTION holds the one chosen.
#
# A -static-pie program relocates itself at its start: some two thousand
# addresses (vtables, the C library's tables), one entry of 24 bytes each in
# its relocation table. Packed (DT_RELR), the table shrinks to a bitmap of a
# few hundred bytes that the start-up walks in a fraction of the time and
# pages. The C library learnt to apply it in 2.36; a linker that does not
# know the option only warns, so both are checked. KEDRA_RELOCATION_LINK_OPTIONS
# holds the option where it is taken, nothing otherwise.
include(CheckCXXSourceCompiles)
include(CMakePushCheckState)
cmake_push_check_state(RESET)
set(CMAKE_REQUIRED_LINK_OPTIONS -static-pie)
set(CMAKE_REQUIRED_QUIET ON)
set(kedra_link_probe
  "#include <string>
   int main(int argc, char**) { return static_cast<int>(std::string(argc, 'x').size()); }")
check_cxx_source_compiles("${kedra_link_probe}" KEDRA_STATIC_PIE_LINKS)
cmake_pop_check_state()
if(KEDRA_STATIC_PIE_LINKS)
  set(KEDRA_STATIC_LINK_OPTION -static-pie)
  message(STATUS "Programs link with -static-pie")
  cmake_push_check_state(RESET)
  set(CMAKE_REQUIRED_LINK_OPTIONS -static-pie -Wl,-z,pack-relative-relocs)
  set(CMAKE_REQUIRED_QUIET ON)
  check_cxx_source_compiles(
    "#include <cstddef>
     #if !defined(__GLIBC__) || __GLIBC__ < 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ < 36)
     #error packed relocations need the C library 2.36
     #endif
     ${kedra_link_probe}"
    KEDRA_PACKED_RELOCATIONS_LINK FAIL_REGEX "pack-relative-relocs")
  cmake_pop_check_state()
else()
  set(KEDRA_STATIC_LINK_OPTION -static)
  message(STATUS "Programs link with -static: this toolchain cannot link -static-pie")
endif()
set(KEDRA_RELOCATION_LINK_OPTIONS "")
if(KEDRA_PACKED_RELOCATIONS_LINK)
  set(KEDRA_RELOCATION_LINK_OPTIONS -Wl,-z,pack-relative-relocs)
  message(STATUS "Programs pack their relocations (DT_RELR)")
endif()
