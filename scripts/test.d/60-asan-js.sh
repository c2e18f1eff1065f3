#!/usr/bin/env bash
# The JavaScript suite against the module built with AddressSanitizer and
# UBSan. Node itself is not instrumented, so the sanitizer runtime is
# preloaded: it then also owns malloc, and every ArrayBuffer's memory gets
# redzones, so the module reading one byte past a Uint8Array is caught.
#
# detect_leaks=0: the preload reaches node and every process the suite
# starts (the command-line tests run node, script, tar), and none of them
# frees everything before exiting, so LeakSanitizer would fail them all. The
# module's own heap is mimalloc's, which LeakSanitizer cannot see anyway:
# leaks are checked by the heap-block counts of the native tests and the
# fuzzers, and by the resident-set stress test.
set -euo pipefail
cd "$(dirname "$0")/../.."
for tool in gcc g++ cmake node; do
  command -v "$tool" >/dev/null || { echo "60-asan-js: $tool is missing (scripts/setup-system.sh installs it)" >&2; exit 1; }
done
runtime="$(gcc -print-file-name=libasan.so)"
[ -f "$runtime" ] || { echo "60-asan-js: gcc's AddressSanitizer runtime is missing" >&2; exit 1; }

mkdir -p build
# The runtime preloaded must be the one the module was linked against: gcc's.
CC=gcc CXX=g++ node install/build.js --sanitize address,undefined --build-dir build/cmake-asan-js \
  --output-dir build/asan >build/asan-js-build.log 2>&1 || { tail -50 build/asan-js-build.log >&2; exit 1; }

LD_PRELOAD="$runtime" \
  ASAN_OPTIONS="detect_leaks=0:abort_on_error=1" \
  UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
  HWCRC_ADDON=build/asan/hwcrc.node \
  node --test test/js/*.test.js test/js/*/*.test.js test/js/*/*.test.mjs
