# Linux x64 with musl: clang for x86_64-linux-musl against Debian's musl and
# musl-dev (amd64). Its programs run natively, through musl's own loader.
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/x86_64-linux-musl.cmake ...
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(HWCRC_MUSL_TRIPLE x86_64-linux-musl)
set(HWCRC_LIBGCC_COMPILER gcc)
set(HWCRC_MUSL_ARCH_FLAGS "")
set(HWCRC_MUSL_SETUP_HINT "musl and musl-dev")
include(${CMAKE_CURRENT_LIST_DIR}/linux-musl-clang.cmake)
