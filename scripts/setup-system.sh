#!/usr/bin/env bash
# Installs the system packages the build and the tests need (Debian, as root).
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive

# mimalloc's source comes from Debian's source package: that needs deb-src.
if ! grep -rqs '^Types:.*deb-src' /etc/apt/sources.list.d/ && ! grep -qs '^deb-src' /etc/apt/sources.list; then
  cat > /etc/apt/sources.list.d/hwcrc-deb-src.sources <<'SRC'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
fi

apt-get update -qq
apt-get install -y -qq --no-install-recommends \
  cmake ninja-build g++ clang lld clang-format googletest libgtest-dev libbenchmark-dev valgrind file \
  binutils dpkg-dev xz-utils >/dev/null
