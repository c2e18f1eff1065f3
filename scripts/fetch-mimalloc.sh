#!/usr/bin/env bash
# Fetches mimalloc's source from Debian's source package into third_party/src/.
# Needs a deb-src entry (scripts/setup-system.sh adds one).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$here/third_party/src"
cd "$here/third_party/src"
if ! ls mimalloc_*.orig.tar.* >/dev/null 2>&1; then
  apt-get source --download-only mimalloc >/dev/null 2>&1 || {
    echo "fetch-mimalloc: apt-get source failed; run scripts/setup-system.sh (adds deb-src) or set HWCRC_MIMALLOC_SOURCE" >&2
    exit 1
  }
fi
ls mimalloc_*.orig.tar.*
