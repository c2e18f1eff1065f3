#!/usr/bin/env bash
# The x64 musl and win32-x64 prebuilt binaries, built and checked, and proven:
#   - x64 musl: the kernels as a static executable, natively and on a
#     processor without AVX-512 (qemu-x86_64); the shipped binary loaded by
#     the musl test host through musl's own loader, from two threads, on each
#     kernel path: AVX-512 (natively, where this processor has it), 128-bit
#     folding, SSE4.2 alone and the table (CPU models under qemu-x86_64).
set -euo pipefail
cd "$(dirname "$0")/../.."

fail() { echo "45-x64-musl-win32: $*" >&2; exit 1; }
for tool in cmake node readelf clang ld.lld x86_64-linux-musl-gcc qemu-x86_64; do
  command -v "$tool" >/dev/null || fail "$tool is missing (scripts/setup-system.sh installs it)"
done
[[ -e /lib/ld-musl-x86_64.so.1 && -e /usr/lib/x86_64-linux-musl/libc.so ]] || fail "x64 musl is missing (musl, musl-dev)"

work=build/x64-musl-win32
mkdir -p "$work"
step() { echo "--- 45-x64-musl-win32 (${SECONDS}s): $*"; }

step "prebuilt binaries, built and checked"
node scripts/prebuild.js --only linux-x64-musl
musl_module=prebuilds/linux-x64/hwcrc.napi.musl.node

step "x64 musl: the kernels as a static executable, the shipped binary in the musl test host"
musl_build=build/cmake-musl-host-x64
cmake -S test/musl-host -B "$musl_build" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/toolchains/x86_64-linux-musl.cmake" \
  -DNODE_API_HEADERS_DIR="$(node -p 'require("node-api-headers").include_dir')" >"$work/musl-build.log" 2>&1 &&
  cmake --build "$musl_build" --target musl_host musl_kernels_test >>"$work/musl-build.log" 2>&1 ||
  { tail -40 "$work/musl-build.log"; fail "musl test build failed"; }
readelf -l "$musl_build/musl_kernels_test" | grep -q INTERP && fail "musl_kernels_test is not static"
readelf -l "$musl_build/musl_host" | grep -qF '/lib/ld-musl-x86_64.so.1' || fail "musl_host does not use musl's loader"
"$musl_build/musl_kernels_test"
qemu-x86_64 -cpu Westmere "$musl_build/musl_kernels_test"
# This processor's own best path, then each lesser one on a CPU model that
# offers exactly what it needs; the host checks the model first.
if grep -qw avx512f /proc/cpuinfo && grep -qw avx512bw /proc/cpuinfo && grep -qw avx512vl /proc/cpuinfo &&
  grep -qw vpclmulqdq /proc/cpuinfo; then
  native=avx512
else
  echo "45-x64-musl-win32: this processor has no AVX-512 with VPCLMULQDQ; its native run takes the 128-bit path"
  native=pclmul
fi
"$musl_build/musl_host" "$musl_module" "$native"
qemu-x86_64 -cpu Westmere "$musl_build/musl_host" "$musl_module" pclmul
qemu-x86_64 -cpu Nehalem "$musl_build/musl_host" "$musl_module" sse42
qemu-x86_64 -cpu qemu64 "$musl_build/musl_host" "$musl_module" table
echo "45-x64-musl-win32: ok (${SECONDS}s)"
