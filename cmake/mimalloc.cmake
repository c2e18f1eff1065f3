# Finds mimalloc's source and adds it as a static, position-independent
# library that leaves malloc alone and uses dlopen-safe thread-local storage.
#
# The source is, in order:
#   - HWCRC_MIMALLOC_SOURCE, a folder or a tarball: -D on this configure's
#     command line, else the environment variable. It is read afresh at every
#     configure and never kept in the cache, so a wrong value does not stick;
#   - the tarball the source package (@hwcrc/source) carries in third_party/mimalloc/;
#   - in a development checkout, Debian's source package, fetched into
#     third_party/src/ by scripts/fetch-mimalloc.sh (which is not shipped:
#     installing never runs a package manager).

set(source "$ENV{HWCRC_MIMALLOC_SOURCE}")
set(source_origin "the HWCRC_MIMALLOC_SOURCE environment variable")
if(DEFINED CACHE{HWCRC_MIMALLOC_SOURCE})
  if(NOT HWCRC_MIMALLOC_SOURCE STREQUAL "")
    set(source "${HWCRC_MIMALLOC_SOURCE}")
    set(source_origin "-DHWCRC_MIMALLOC_SOURCE")
  endif()
  unset(HWCRC_MIMALLOC_SOURCE CACHE)
endif()

if(source STREQUAL "")
  set(source_origin "the package's copy")
  file(GLOB source "${PROJECT_SOURCE_DIR}/third_party/mimalloc/mimalloc_*.orig.tar.*")
endif()
if(source STREQUAL "")
  set(source_origin "Debian's source package")
  file(GLOB source "${PROJECT_SOURCE_DIR}/third_party/src/mimalloc_*.orig.tar.*")
  if(source STREQUAL "" AND EXISTS "${PROJECT_SOURCE_DIR}/scripts/fetch-mimalloc.sh")
    message(STATUS "mimalloc: fetching Debian's source package")
    execute_process(COMMAND bash "${PROJECT_SOURCE_DIR}/scripts/fetch-mimalloc.sh" RESULT_VARIABLE fetched)
    if(fetched EQUAL 0)
      file(GLOB source "${PROJECT_SOURCE_DIR}/third_party/src/mimalloc_*.orig.tar.*")
    endif()
  endif()
endif()
if(source STREQUAL "")
  message(FATAL_ERROR "mimalloc: no source. The source package (@hwcrc/source) carries it in third_party/mimalloc/; "
                      "elsewhere set HWCRC_MIMALLOC_SOURCE to a mimalloc source folder or tarball.")
endif()
list(GET source 0 source)
if(NOT EXISTS "${source}")
  message(FATAL_ERROR "mimalloc: ${source}, from ${source_origin}, does not exist")
endif()

if(NOT IS_DIRECTORY "${source}")
  # Unpacked once per tarball: the stamp names the tarball it came from.
  set(unpacked "${CMAKE_BINARY_DIR}/_deps/mimalloc")
  file(SIZE "${source}" tarball_size)
  file(TIMESTAMP "${source}" tarball_time "%s" UTC)
  set(stamp "${source} ${tarball_size} ${tarball_time}")
  set(previous "")
  if(EXISTS "${unpacked}/.unpacked")
    file(READ "${unpacked}/.unpacked" previous)
  endif()
  if(NOT previous STREQUAL stamp)
    file(REMOVE_RECURSE "${unpacked}")
    file(ARCHIVE_EXTRACT INPUT "${source}" DESTINATION "${unpacked}")
    file(WRITE "${unpacked}/.unpacked" "${stamp}")
  endif()
  file(GLOB top "${unpacked}/*/CMakeLists.txt")
  if(top STREQUAL "")
    file(REMOVE_RECURSE "${unpacked}")
    message(FATAL_ERROR "mimalloc: ${source}, from ${source_origin}, is not a mimalloc source tarball")
  endif()
  list(GET top 0 top)
  get_filename_component(source "${top}" DIRECTORY)
endif()
if(NOT EXISTS "${source}/CMakeLists.txt" OR NOT EXISTS "${source}/include/mimalloc.h")
  message(FATAL_ERROR "mimalloc: ${source}, from ${source_origin}, is not a mimalloc source folder")
endif()
message(STATUS "mimalloc: source ${source}, from ${source_origin}")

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
