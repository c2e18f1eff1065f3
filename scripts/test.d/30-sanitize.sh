#!/usr/bin/env bash
# The native tests built with AddressSanitizer and UndefinedBehaviorSanitizer,
# module and mimalloc included (mimalloc in its AddressSanitizer mode, so
# overruns of the module's own heap blocks are caught too).
set -euo pipefail
cd "$(dirname "$0")/../.."
for tool in cmake ctest node g++; do
  command -v "$tool" >/dev/null || { echo "30-sanitize: $tool is missing (scripts/setup-system.sh installs it)" >&2; exit 1; }
done
build=build/cmake-sanitize-tests
node install/build.js --tests --sanitize address,undefined --build-dir "$build" --output-dir "$build/out"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
ctest --test-dir "$build" --output-on-failure --parallel 2
