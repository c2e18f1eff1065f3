# Linux on 32-bit Arm (armv7, hard float) with glibc: Debian's GCC cross
# compiler and armhf glibc. The baseline is Debian's armhf one (Armv7-A,
# Thumb-2, VFPv3-D16); the Armv8 kernels have their own flags (CMakeLists.txt).
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/arm-linux-gnueabihf.cmake ...
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR armv7l)

set(HWCRC_CROSS_ROOT /usr/arm-linux-gnueabihf)
find_program(HWCRC_ARMHF_GXX arm-linux-gnueabihf-g++)
if(NOT HWCRC_ARMHF_GXX OR NOT EXISTS "${HWCRC_CROSS_ROOT}/lib/libc.so.6")
  message(FATAL_ERROR "the armhf cross toolchain was not found: install g++-arm-linux-gnueabihf, "
                      "binutils-arm-linux-gnueabihf, libc6-armhf-cross and libstdc++6-armhf-cross "
                      "(scripts/setup-system.sh)")
endif()
set(CMAKE_C_COMPILER arm-linux-gnueabihf-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabihf-g++)
set(CMAKE_FIND_ROOT_PATH ${HWCRC_CROSS_ROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Test executables run under user-mode emulation with the armhf libraries.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-arm -L ${HWCRC_CROSS_ROOT})
