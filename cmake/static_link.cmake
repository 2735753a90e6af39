# The link option of a static program: -static-pie where the toolchain can
# link it, so that the programs keep their randomised addresses; plain
# -static otherwise (a toolchain without the start files of a static-pie
# program, such as Debian's s390x cross compiler, fails to link with it).
# KEDRA_STATIC_LINK_OPTION holds the one chosen.
include(CheckCXXSourceCompiles)
include(CMakePushCheckState)
cmake_push_check_state(RESET)
set(CMAKE_REQUIRED_LINK_OPTIONS -static-pie)
set(CMAKE_REQUIRED_QUIET ON)
check_cxx_source_compiles(
  "#include <string>
   int main(int argc, char**) { return static_cast<int>(std::string(argc, 'x').size()); }"
  KEDRA_STATIC_PIE_LINKS)
cmake_pop_check_state()
if(KEDRA_STATIC_PIE_LINKS)
  set(KEDRA_STATIC_LINK_OPTION -static-pie)
  message(STATUS "Programs link with -static-pie")
else()
  set(KEDRA_STATIC_LINK_OPTION -static)
  message(STATUS "Programs link with -static: this toolchain cannot link -static-pie")
endif()
