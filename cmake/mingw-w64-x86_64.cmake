# Cross-builds the Windows programs with Debian's mingw-w64 (posix thread
# model, which the test framework's threads need), statically linked so that
# a program is one .exe; tests run under Wine through scripts/wine-run.sh.
#   cmake -S . -B build/windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(KEDRA_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${KEDRA_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KEDRA_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${KEDRA_MINGW_PREFIX}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${KEDRA_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run.sh)
