#!/usr/bin/env bash
# The WebAssembly builds on their own: both builds against the bitwise
# reference, the entry's choice of backend, the refusal of a missing or
# damaged build, the error without WebAssembly (node --jitless), and the
# browser entries bundled by esbuild and run in headless Chromium: the
# functions' contract, the hash objects over web streams, combine, and the
# error of a page without WebAssembly. (The whole JavaScript suite runs on
# the WebAssembly backend in 10-js.)
set -euo pipefail
cd "$(dirname "$0")/../.."
for tool in clang++ wasm-ld chromium; do
  command -v "$tool" >/dev/null || { echo "12-wasm: $tool is missing (scripts/setup-system.sh installs it)" >&2; exit 1; }
done
[[ -e /usr/include/wasm32-wasi/string.h ]] || { echo "12-wasm: wasi-libc is missing (scripts/setup-system.sh installs it)" >&2; exit 1; }
mkdir -p build
flock build/.host.lock node install/build.js >/dev/null
flock build/.host.lock node install/build-wasm.js >/dev/null
for package in esbuild puppeteer-core; do
  [[ -d "node_modules/$package" ]] || { echo "12-wasm: $package is missing (npm ci)" >&2; exit 1; }
done
node --test test/wasm/ test/browser/
