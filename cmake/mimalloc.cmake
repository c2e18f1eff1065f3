# Finds mimalloc's source and adds it as a static, position-independent
# library that leaves malloc alone and uses dlopen-safe thread-local storage.
#
# The source is, in order: HWCRC_MIMALLOC_SOURCE (a folder or a tarball), the
# environment variable of the same name, or Debian's source package fetched
# by scripts/fetch-mimalloc.sh into third_party/src/.

set(HWCRC_MIMALLOC_SOURCE "$ENV{HWCRC_MIMALLOC_SOURCE}" CACHE PATH "mimalloc source folder or tarball")

function(hwcrc_find_mimalloc_tarball out)
  file(GLOB tarballs "${PROJECT_SOURCE_DIR}/third_party/src/mimalloc_*.orig.tar.*")
  if(NOT tarballs)
    message(STATUS "mimalloc: fetching Debian's source package")
    execute_process(COMMAND bash "${PROJECT_SOURCE_DIR}/scripts/fetch-mimalloc.sh"
                    RESULT_VARIABLE fetched)
    if(NOT fetched EQUAL 0)
      message(FATAL_ERROR "mimalloc: no source. Give a folder or tarball with -DHWCRC_MIMALLOC_SOURCE=... "
                          "or the HWCRC_MIMALLOC_SOURCE environment variable.")
    endif()
    file(GLOB tarballs "${PROJECT_SOURCE_DIR}/third_party/src/mimalloc_*.orig.tar.*")
  endif()
  list(GET tarballs 0 tarball)
  set(${out} "${tarball}" PARENT_SCOPE)
endfunction()

set(source "${HWCRC_MIMALLOC_SOURCE}")
if(source STREQUAL "")
  hwcrc_find_mimalloc_tarball(source)
endif()
if(NOT IS_DIRECTORY "${source}")
  set(unpacked "${CMAKE_BINARY_DIR}/_deps/mimalloc")
  if(NOT EXISTS "${unpacked}/.unpacked")
    file(REMOVE_RECURSE "${unpacked}")
    file(ARCHIVE_EXTRACT INPUT "${source}" DESTINATION "${unpacked}")
    file(TOUCH "${unpacked}/.unpacked")
  endif()
  file(GLOB top "${unpacked}/*/CMakeLists.txt")
  list(GET top 0 top)
  get_filename_component(source "${top}" DIRECTORY)
endif()
message(STATUS "mimalloc: source ${source}")

set(MI_OVERRIDE OFF CACHE BOOL "" FORCE)
set(MI_LOCAL_DYNAMIC_TLS ON CACHE BOOL "" FORCE)
set(MI_BUILD_SHARED OFF CACHE BOOL "" FORCE)
set(MI_BUILD_STATIC ON CACHE BOOL "" FORCE)
set(MI_BUILD_OBJECT OFF CACHE BOOL "" FORCE)
set(MI_BUILD_TESTS OFF CACHE BOOL "" FORCE)
set(MI_INSTALL_TOPLEVEL OFF CACHE BOOL "" FORCE)
# Under AddressSanitizer mimalloc poisons its free memory for it, and with
# HWCRC_MIMALLOC_VALGRIND (test builds run under valgrind) it tells memcheck
# about its blocks; otherwise both tools see none of the module's heap.
option(HWCRC_MIMALLOC_VALGRIND "Build mimalloc with valgrind support" OFF)
if(HWCRC_MIMALLOC_VALGRIND)
  include(CheckIncludeFile)
  check_include_file("valgrind/memcheck.h" HWCRC_HAVE_MEMCHECK_H)
  if(NOT HWCRC_HAVE_MEMCHECK_H)
    message(FATAL_ERROR "HWCRC_MIMALLOC_VALGRIND needs valgrind's headers (the valgrind package)")
  endif()
endif()
set(MI_VALGRIND ${HWCRC_MIMALLOC_VALGRIND} CACHE BOOL "" FORCE)
if(HWCRC_SANITIZE MATCHES "address" AND NOT HWCRC_MIMALLOC_VALGRIND)
  set(MI_ASAN ON CACHE BOOL "" FORCE)
else()
  set(MI_ASAN OFF CACHE BOOL "" FORCE)
endif()
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
add_subdirectory("${source}" "${CMAKE_BINARY_DIR}/_deps/mimalloc-build" EXCLUDE_FROM_ALL)
# mimalloc's own warnings are not ours to fix.
target_compile_options(mimalloc-static PRIVATE -w)
set(HWCRC_MIMALLOC_INCLUDE "${source}/include")
