#!/usr/bin/env bash
# The JavaScript suite, once on each backend: the native module of the host
# build in build/Release (rebuilt first, incrementally, so it never tests a
# stale binary), then the WebAssembly fallback (rebuilt too). Both runs share
# every case; HWCRC_BACKEND makes each run refuse the other backend.
set -euo pipefail
cd "$(dirname "$0")/../.."
for tool in clang++ wasm-ld; do
  command -v "$tool" >/dev/null || { echo "10-js: $tool is missing (scripts/setup-system.sh installs it)" >&2; exit 1; }
done
mkdir -p build
flock build/.host.lock node install/build.js >/dev/null
flock build/.host.lock node install/build-wasm.js >/dev/null
echo "--- 10-js: native backend"
HWCRC_BACKEND=native node --test test/js/*.test.js test/js/*/*.test.js test/js/*/*.test.mjs
echo "--- 10-js: WebAssembly backend"
HWCRC_BACKEND=wasm node --test test/js/*.test.js test/js/*/*.test.js test/js/*/*.test.mjs
