# Cross-builds the programs for 64-bit big-endian IBM Z Linux with Debian's
# g++-s390x-linux-gnu; programs and tests run under qemu's user mode
# (qemu-user-static).
#   cmake -S . -B build/s390x -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/s390x-linux-gnu.cmake
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(KEDRA_TARGET_TRIPLE s390x-linux-gnu)
set(KEDRA_MULTIARCH s390x-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
find_program(KEDRA_QEMU qemu-s390x-static REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${KEDRA_QEMU})
