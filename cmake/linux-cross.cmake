# What the toolchain files of the Linux cross builds share: Debian's cross
# compiler for KEDRA_TARGET_TRIPLE, the target's own libraries and headers
# searched only under its tree, the host's programs used as they are.
set(CMAKE_C_COMPILER ${KEDRA_TARGET_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${KEDRA_TARGET_TRIPLE}-g++)
set(CMAKE_FIND_ROOT_PATH /usr/${KEDRA_TARGET_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# pkg-config looks only at the target's own multiarch folder
# (KEDRA_MULTIARCH, Debian's name for the target): a library found for the
# build machine would not link.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${KEDRA_MULTIARCH}/pkgconfig)
