# A build for a shipped glibc target names the processor's base symbol
# version, HWCRC_GLIBC_BASE (install/build.js --target passes it from
# release/targets.js). Every source file (mimalloc's included) then starts
# with glibc-floor.h, which binds the functions glibc 2.34 re-versioned to
# that older version. A build for this machine alone names none and binds to
# the glibc it is built against, where it runs. The native tests are built the
# same way: harmless there.
set(HWCRC_GLIBC_BASE "" CACHE STRING "glibc's base symbol version on the target processor, e.g. GLIBC_2.17")
include(CheckSymbolExists)
check_symbol_exists(__GLIBC__ "features.h" HWCRC_TARGET_GLIBC)
if(HWCRC_TARGET_GLIBC AND NOT HWCRC_SANITIZE AND HWCRC_GLIBC_BASE)
  if(NOT HWCRC_GLIBC_BASE MATCHES "^GLIBC_[0-9]+(\\.[0-9]+)+$")
    message(FATAL_ERROR "HWCRC_GLIBC_BASE is '${HWCRC_GLIBC_BASE}', not a glibc symbol version such as GLIBC_2.17")
  endif()
  add_compile_definitions("HWCRC_GLIBC_BASE=\"${HWCRC_GLIBC_BASE}\"")
  add_compile_options("SHELL:-include ${CMAKE_CURRENT_LIST_DIR}/glibc-floor.h")
endif()
