# On glibc, every source file (mimalloc's included) starts with
# glibc-floor.h, which binds the functions glibc 2.34 re-versioned to their
# older versions. The native tests are built the same way: harmless there.
include(CheckSymbolExists)
check_symbol_exists(__GLIBC__ "features.h" HWCRC_TARGET_GLIBC)
if(HWCRC_TARGET_GLIBC AND NOT HWCRC_SANITIZE)
  add_compile_options("SHELL:-include ${CMAKE_CURRENT_LIST_DIR}/glibc-floor.h")
endif()
