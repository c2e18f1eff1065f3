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

# What each build target needs (cross compilers, C libraries, the emulator
# that runs its tests) is its `packages` in release/targets.js; a package
# named name:arch needs that foreign architecture (musl:arm64 for the arm64
# musl build).
targets="$(dirname "$0")/../release/targets.js"
mapfile -t target_packages < <(node -e '
const { TARGETS } = require(require("node:path").resolve(process.argv[1]));
console.log([...new Set(Object.values(TARGETS).flatMap((target) => target.packages))].join("\n"));' "$targets")
((${#target_packages[@]})) || { echo "setup-system: no packages read from $targets (is node installed?)" >&2; exit 1; }
for package in "${target_packages[@]}"; do
  [[ $package == *:* ]] || continue
  arch=${package##*:}
  dpkg --print-foreign-architectures | grep -qx "$arch" || dpkg --add-architecture "$arch"
done

apt-get update -qq
# The host's build and test tools.
apt-get install -y -qq --no-install-recommends \
  cmake ninja-build g++ clang lld clang-format googletest libgtest-dev libbenchmark-dev libisal-dev zlib1g-dev valgrind file \
  binutils dpkg-dev xz-utils gzip bsdutils rhash >/dev/null
# The WebAssembly build (clang and wasm-ld, with wasi-libc's C headers) and
# the browser test's Chromium.
apt-get install -y -qq --no-install-recommends wasi-libc chromium >/dev/null
apt-get install -y -qq --no-install-recommends "${target_packages[@]}" >/dev/null
# ppc64le, a processor no build is made for: its C and C++ libraries, for
# Node.js under qemu-ppc64le.
apt-get install -y -qq --no-install-recommends libc6-ppc64el-cross libstdc++6-ppc64el-cross >/dev/null
# clang's libFuzzer runtime, for the fuzzers (Debian ships it for amd64 here).
if [ "$(dpkg --print-architecture)" = amd64 ]; then
  apt-get install -y -qq --no-install-recommends libclang-rt-14-dev >/dev/null
fi
# The win32-x64 tests: Wine runs them; LLVM's dlltool makes a delay-loaded
# DLL that the artifact check must refuse.
apt-get install -y -qq --no-install-recommends wine64 llvm >/dev/null
