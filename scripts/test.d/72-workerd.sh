#!/usr/bin/env bash
# The edge entry in workerd, the runtime of Cloudflare Workers (npm's
# `workerd` package, a dev dependency): a worker bundled by esbuild with the
# WebAssembly build as module files, served on 127.0.0.1 and asked over HTTP
# (test/workerd). Then the web stream cases that workerd and Chromium run,
# under Deno and Bun too (the runtime matrix runs them with the whole suite;
# here they run on their own, fast, from the same cached runtimes).
set -euo pipefail
cd "$(dirname "$0")/../.."
fail() { echo "72-workerd: $*" >&2; exit 1; }
for tool in clang++ wasm-ld; do
  command -v "$tool" >/dev/null || fail "$tool is missing (scripts/setup-system.sh installs it)"
done
for package in esbuild workerd; do
  [[ -d "node_modules/$package" ]] || fail "$package is missing (npm ci)"
done
node -e 'require("fs").accessSync(require("workerd").default, require("fs").constants.X_OK)' 2>/dev/null ||
  fail "workerd's binary is missing: its platform package (@cloudflare/workerd-linux-64 on x64) did not install (npm ci)"
mkdir -p build
flock build/.host.lock node install/build.js >/dev/null
flock build/.host.lock node install/build-wasm.js >/dev/null
node --test test/workerd/

DENO_VERSION=$(sed -n 's/^DENO_VERSION=//p' scripts/test.d/70-runtimes.sh)
BUN_VERSION=$(sed -n 's/^BUN_VERSION=//p' scripts/test.d/70-runtimes.sh)
deno="$(bash scripts/fetch-runtime.sh "@deno/linux-x64-glibc@$DENO_VERSION")/deno" || fail "could not fetch Deno"
bun="$(bash scripts/fetch-runtime.sh "@oven/bun-linux-x64@$BUN_VERSION")/bin/bun" || fail "could not fetch Bun"
chmod +x "$deno" "$bun"
echo "--- 72-workerd: web streams under Deno $DENO_VERSION"
NO_COLOR=1 "$deno" test -A test/runtimes/deno-web-stream.mjs
echo "--- 72-workerd: web streams under Bun $BUN_VERSION"
"$bun" test ./test/js/extras/web-stream.test.js
