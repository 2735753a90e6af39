# Cross-builds the programs for 32-bit x86 Linux with Debian's
# g++-i686-linux-gnu. An amd64 kernel runs them natively, so no emulator is
# needed.
#   cmake -S . -B build/i686 -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/i686-linux-gnu.cmake
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(KEDRA_TARGET_TRIPLE i686-linux-gnu)
set(KEDRA_MULTIARCH i386-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
