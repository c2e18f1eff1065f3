#!/usr/bin/env bash
# The native tests under valgrind's memcheck: invalid reads and writes, use of
# uninitialised memory, and leaks. mimalloc is built with valgrind support so
# memcheck sees the module's own heap blocks; death tests are left out (a
# forked child that aborts on purpose tells memcheck nothing).
set -euo pipefail
cd "$(dirname "$0")/../.."
for tool in cmake ctest node valgrind; do
  command -v "$tool" >/dev/null || { echo "35-valgrind: $tool is missing (scripts/setup-system.sh installs it)" >&2; exit 1; }
done
build=build/cmake-valgrind-tests
launcher="valgrind;--tool=memcheck;--leak-check=full;--show-leak-kinds=definite,indirect,possible"
launcher+=";--errors-for-leak-kinds=definite,indirect,possible;--track-origins=yes;--error-exitcode=1;--quiet"
node install/build.js --tests --build-dir "$build" --output-dir "$build/out" -- \
  -DHWCRC_MIMALLOC_VALGRIND=ON "-DHWCRC_TEST_LAUNCHER=${launcher}" -DCMAKE_CXX_FLAGS=-g -DCMAKE_C_FLAGS=-g
GTEST_FILTER='-*DeathTest*' ctest --test-dir "$build" --output-on-failure --parallel 2
