# Shared by the musl toolchain files, which set first:
#   HWCRC_MUSL_TRIPLE       e.g. x86_64-linux-musl
#   HWCRC_LIBGCC_COMPILER   a GCC for the same processor, whose libgcc.a
#                           gives the compiler's builtins
#   HWCRC_MUSL_ARCH_FLAGS   code generation flags for every file
#   HWCRC_MUSL_SETUP_HINT   the packages to install when musl is missing
# clang compiles for the triple against Debian's musl and musl-dev. Debian
# ships no C++ library for musl, so C++ code sees libc++'s headers, used only
# for what is header-only (<atomic>, <new>); nothing of a C++ runtime is
# linked.
set(CMAKE_SYSTEM_NAME Linux)

set(HWCRC_MUSL_INCLUDE /usr/include/${HWCRC_MUSL_TRIPLE})
set(HWCRC_MUSL_LIB /usr/lib/${HWCRC_MUSL_TRIPLE})

find_program(HWCRC_CLANG clang REQUIRED)
find_program(HWCRC_CLANGXX clang++ REQUIRED)
find_program(HWCRC_MUSL_GCC ${HWCRC_MUSL_TRIPLE}-gcc REQUIRED)
execute_process(COMMAND ${HWCRC_CLANG} -print-resource-dir OUTPUT_VARIABLE HWCRC_CLANG_RESOURCE
                OUTPUT_STRIP_TRAILING_WHITESPACE)
file(GLOB libcxx_includes /usr/lib/llvm-*/include/c++/v1)
set(HWCRC_LIBCXX_INCLUDE "")
if(libcxx_includes)
  list(SORT libcxx_includes COMPARE NATURAL)
  list(GET libcxx_includes -1 HWCRC_LIBCXX_INCLUDE)
endif()
if(NOT EXISTS "${HWCRC_MUSL_INCLUDE}/stdio.h" OR NOT EXISTS "${HWCRC_MUSL_LIB}/libc.so")
  message(FATAL_ERROR "musl for ${HWCRC_MUSL_TRIPLE} not found: install ${HWCRC_MUSL_SETUP_HINT} (scripts/setup-system.sh)")
endif()
if(NOT HWCRC_LIBCXX_INCLUDE)
  message(FATAL_ERROR "libc++ headers not found: install libc++-dev (scripts/setup-system.sh)")
endif()
# GCC's libgcc.a is independent of the C library for everything the module
# can reference (compiler builtins only: no outlined atomics, no unwinder).
execute_process(COMMAND ${HWCRC_LIBGCC_COMPILER} -print-libgcc-file-name OUTPUT_VARIABLE HWCRC_LIBGCC
                OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE libgcc_found)
if(NOT libgcc_found EQUAL 0 OR NOT EXISTS "${HWCRC_LIBGCC}")
  message(FATAL_ERROR "libgcc.a not found through ${HWCRC_LIBGCC_COMPILER} (scripts/setup-system.sh)")
endif()

set(CMAKE_C_COMPILER ${HWCRC_CLANG})
set(CMAKE_CXX_COMPILER ${HWCRC_CLANGXX})
set(CMAKE_C_COMPILER_TARGET ${HWCRC_MUSL_TRIPLE})
set(CMAKE_CXX_COMPILER_TARGET ${HWCRC_MUSL_TRIPLE})
# The checks build static libraries: linking needs the rules below.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

# Only musl's headers and the compiler's own, never the build machine's.
set(c_includes "-nostdinc -isystem ${HWCRC_CLANG_RESOURCE}/include -isystem ${HWCRC_MUSL_INCLUDE}")
set(CMAKE_C_FLAGS_INIT "${c_includes} ${HWCRC_MUSL_ARCH_FLAGS}")
set(CMAKE_CXX_FLAGS_INIT
    "-nostdinc -isystem ${HWCRC_LIBCXX_INCLUDE} ${c_includes} -D_LIBCPP_HAS_MUSL_LIBC ${HWCRC_MUSL_ARCH_FLAGS}")

# Shared objects: musl's libc.so and the builtins, nothing else.
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-fuse-ld=lld -nostdlib -L${HWCRC_MUSL_LIB} -Wno-unused-command-line-argument")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-fuse-ld=lld -nostdlib -L${HWCRC_MUSL_LIB} -Wno-unused-command-line-argument")
set(CMAKE_C_STANDARD_LIBRARIES "-lc ${HWCRC_LIBGCC}")
set(CMAKE_CXX_STANDARD_LIBRARIES "-lc ${HWCRC_LIBGCC}")

# Executables are linked by Debian's musl-gcc wrapper, which knows musl's
# start files and dynamic loader; -static on a target gives a static one.
set(CMAKE_C_LINK_EXECUTABLE "${HWCRC_MUSL_GCC} <LINK_FLAGS> <OBJECTS> -o <TARGET> <LINK_LIBRARIES>")
set(CMAKE_CXX_LINK_EXECUTABLE "${HWCRC_MUSL_GCC} <LINK_FLAGS> <OBJECTS> -o <TARGET> <LINK_LIBRARIES>")

set(CMAKE_FIND_ROOT_PATH ${HWCRC_MUSL_LIB})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
