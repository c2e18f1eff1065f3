#!/usr/bin/env bash
# The JavaScript suite against the host build in build/Release (rebuilt first,
# incrementally, so it never tests a stale binary).
set -euo pipefail
cd "$(dirname "$0")/../.."
mkdir -p build
flock build/.host.lock node scripts/build.js >/dev/null
node --test test/js/*.test.js test/js/*/*.test.js test/js/*/*.test.mjs
