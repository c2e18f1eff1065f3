# Windows x64: Debian's MinGW-w64 GCC with the win32 thread model, whose
# programs need no winpthread DLL.
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/x86_64-w64-mingw32.cmake ...
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(HWCRC_MINGW_TRIPLE x86_64-w64-mingw32)
find_program(HWCRC_MINGW_GCC ${HWCRC_MINGW_TRIPLE}-gcc-win32)
find_program(HWCRC_MINGW_GXX ${HWCRC_MINGW_TRIPLE}-g++-win32)
if(NOT HWCRC_MINGW_GCC OR NOT HWCRC_MINGW_GXX)
  message(FATAL_ERROR "MinGW-w64 not found: install g++-mingw-w64-x86-64 and binutils-mingw-w64-x86-64 "
                      "(scripts/setup-system.sh)")
endif()
set(CMAKE_C_COMPILER ${HWCRC_MINGW_GCC})
set(CMAKE_CXX_COMPILER ${HWCRC_MINGW_GXX})
set(CMAKE_RC_COMPILER ${HWCRC_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${HWCRC_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
