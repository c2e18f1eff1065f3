#!/usr/bin/env bash
# The benchmark's build and wiring, not its figures: builds the module, the
# Node-API floor, the kernel benchmark (Google Benchmark, ISA-L, zlib) and the
# native peers, checks that every peer agrees with this module on every input
# the benchmark uses, and runs each kernel benchmark for an instant.
set -euo pipefail
cd "$(dirname "$0")/../.."

fail() { echo "57-bench-smoke: $*" >&2; exit 1; }
for tool in cmake node npm; do
  command -v "$tool" >/dev/null || fail "$tool is missing (scripts/setup-system.sh installs it)"
done
[[ -e /usr/include/benchmark/benchmark.h ]] || fail "Google Benchmark is missing (libbenchmark-dev)"
[[ -e /usr/include/isa-l/crc.h ]] || fail "ISA-L is missing (libisal-dev)"
[[ -e /usr/include/zlib.h ]] || fail "zlib's headers are missing (zlib1g-dev)"
[[ -d node_modules/tinybench ]] || fail "the benchmark's dev dependencies are missing (npm ci)"

node bench/run.js --smoke
# The WebAssembly benchmark's contenders, in Node.js and Chromium, agree with
# the reference on every input it uses.
node bench/wasm.js --smoke
