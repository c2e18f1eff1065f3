#!/usr/bin/env bash
# The release installed from a registry, as users install it: every tarball
# of npm run pack:release published to a local verdaccio (127.0.0.1, empty
# storage, no uplink), then hwcrc installed from it alone with npm, pnpm,
# Yarn 1 and Yarn 4 (node-modules and PnP): no approval step, one platform
# package (this machine's), the native module loaded from it; npm for
# another platform (--os/--cpu/--libc) gets that platform's package, and
# --omit=optional runs on WebAssembly. A registry that cannot start, or an
# install that reaches for the network, fails (test/registry/registry.test.js).
# Prints each tarball's packed size and the size of a fresh node_modules.
set -euo pipefail
cd "$(dirname "$0")/../.."
unset HWCRC_BINARY HWCRC_BACKEND HWCRC_ADDON

fail() { echo "76-registry: $*" >&2; exit 1; }
for tool in node npm tar du; do
  command -v "$tool" >/dev/null || fail "$tool is missing (scripts/setup-system.sh installs it)"
done
for package in verdaccio pnpm yarn @yarnpkg/cli-dist; do
  [[ -d "node_modules/$package" ]] || fail "$package is missing (npm ci)"
done

mapfile -t artifacts < <(node -p 'require("./release/artifacts.js").ARTIFACTS.map((a) => a.out).join("\n")')
for artifact in "${artifacts[@]}"; do
  if [[ ! -e "$artifact" ]]; then
    echo "--- 76-registry: prebuilt binaries (missing: $artifact)"
    node release/prebuild.js >/dev/null
    break
  fi
done

release=$(mktemp -d)
trap 'rm -rf "$release"' EXIT
node release/pack-release.js --out "$release" 2>"$release.log" || { cat "$release.log"; rm -f "$release.log"; fail "pack:release failed"; }
rm -f "$release.log"
HWCRC_RELEASE="$release" node --test test/registry/
