# Linux on IBM Z (s390x, big-endian) with glibc: Debian's GCC cross compiler
# and s390x glibc. No prebuilt binary is made for it: the build proves that a
# source build on a big-endian machine works, with the table kernels.
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/s390x-linux-gnu.cmake ...
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR s390x)

set(HWCRC_CROSS_ROOT /usr/s390x-linux-gnu)
set(CMAKE_C_COMPILER s390x-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER s390x-linux-gnu-g++)
set(CMAKE_FIND_ROOT_PATH ${HWCRC_CROSS_ROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Test executables run under user-mode emulation with the s390x libraries.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-s390x -L ${HWCRC_CROSS_ROOT})
