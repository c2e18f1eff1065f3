#!/usr/bin/env bash
# Installs the system packages the build and the tests need (Debian, as root).
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive

# mimalloc's source comes from Debian's source package: that needs deb-src
# entries, made here from the machine's own binary entries.
if ! grep -rqs -E '^Types:.*deb-src|^deb-src' /etc/apt/sources.list /etc/apt/sources.list.d/; then
  for list in /etc/apt/sources.list.d/*.sources; do
    [ -e "$list" ] || continue
    case "$list" in *hwcrc-deb-src*) continue ;; esac
    sed -n -e 's/^Types:[[:space:]]*deb[[:space:]]*$/Types: deb-src/' -e 'p' "$list"
    echo
  done > /etc/apt/sources.list.d/hwcrc-deb-src.sources
  [ -s /etc/apt/sources.list.d/hwcrc-deb-src.sources ] || rm -f /etc/apt/sources.list.d/hwcrc-deb-src.sources
  if [ -f /etc/apt/sources.list ] && grep -qs '^deb ' /etc/apt/sources.list; then
    sed -n 's/^deb /deb-src /p' /etc/apt/sources.list > /etc/apt/sources.list.d/hwcrc-deb-src.list
  fi
fi

# The arm64 builds link against Debian's musl for arm64.
dpkg --print-foreign-architectures | grep -qx arm64 || dpkg --add-architecture arm64

apt-get update -qq
apt-get install -y -qq --no-install-recommends \
  cmake ninja-build g++ clang lld clang-format googletest libgtest-dev libbenchmark-dev libisal-dev zlib1g-dev valgrind file \
  binutils dpkg-dev xz-utils gzip bsdutils rhash >/dev/null
# The WebAssembly build (clang and wasm-ld, with wasi-libc's C headers) and
# the browser test's Chromium.
apt-get install -y -qq --no-install-recommends wasi-libc chromium >/dev/null
# Cross builds for arm64 and the emulator that runs them. Never
# libclang-rt-*:arm64: it would pull in an arm64 libc and upgrade the host's.
apt-get install -y -qq --no-install-recommends \
  qemu-user g++-aarch64-linux-gnu binutils-aarch64-linux-gnu libc6-arm64-cross libstdc++6-arm64-cross \
  libgcc-s1-arm64-cross musl:arm64 musl-dev:arm64 libc++-dev >/dev/null
# Linux armv7 (hard float): Debian's cross compiler and armhf C and C++
# libraries, for the prebuilt binary and its tests under qemu-arm.
apt-get install -y -qq --no-install-recommends \
  g++-arm-linux-gnueabihf binutils-arm-linux-gnueabihf libc6-armhf-cross libstdc++6-armhf-cross >/dev/null
# MinGW-w64, for the Windows DLLs the loader's header check reads.
apt-get install -y -qq --no-install-recommends g++-mingw-w64-x86-64 binutils-mingw-w64-x86-64 >/dev/null
# Processors no prebuilt binary is made for, under the same emulator: s390x
# (big-endian; a cross compiler for the source build) and ppc64le.
apt-get install -y -qq --no-install-recommends \
  g++-s390x-linux-gnu libc6-s390x-cross libstdc++6-s390x-cross libc6-ppc64el-cross libstdc++6-ppc64el-cross >/dev/null
# clang's libFuzzer runtime, for the fuzzers (Debian ships it for amd64 here).
if [ "$(dpkg --print-architecture)" = amd64 ]; then
  apt-get install -y -qq --no-install-recommends libclang-rt-14-dev >/dev/null
fi
# The x64 musl build (Debian's musl for amd64, run natively through musl's
# loader) and the win32-x64 build (MinGW-w64 GCC, run under Wine; LLVM's
# dlltool for a delay-loaded DLL that the artifact check must refuse).
apt-get install -y -qq --no-install-recommends \
  musl musl-dev g++-mingw-w64-x86-64 binutils-mingw-w64-x86-64 wine64 llvm >/dev/null
