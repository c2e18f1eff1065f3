#!/usr/bin/env bash
# The browser bundle of `import { crc32, crc32c } from 'hwcrc'` (esbuild,
# minified) within 12 kB, and 6 kB gzipped, printed beside its peers'.
set -euo pipefail
cd "$(dirname "$0")/../.."
[[ -d node_modules/esbuild ]] || { echo "73-bundle-size: esbuild is missing (npm ci)" >&2; exit 1; }
mkdir -p build
flock build/.host.lock node install/build-wasm.js >/dev/null
node scripts/bundle-size.js --check
