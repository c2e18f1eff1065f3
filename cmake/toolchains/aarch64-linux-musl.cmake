# Linux arm64 with musl: clang for aarch64-linux-musl against Debian's
# musl:arm64 and musl-dev:arm64.
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/aarch64-linux-musl.cmake ...
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(HWCRC_MUSL_TRIPLE aarch64-linux-musl)
set(HWCRC_LIBGCC_COMPILER aarch64-linux-gnu-gcc)
# musl has no __aarch64_* helpers for outlined atomics.
set(HWCRC_MUSL_ARCH_FLAGS -mno-outline-atomics)
set(HWCRC_MUSL_SETUP_HINT "musl:arm64 and musl-dev:arm64, and gcc-aarch64-linux-gnu for libgcc.a")
include(${CMAKE_CURRENT_LIST_DIR}/linux-musl-clang.cmake)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64)
