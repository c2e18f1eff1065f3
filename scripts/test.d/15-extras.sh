#!/usr/bin/env bash
# The type declarations, as a user's project sees them: the package is packed
# with `npm pack`, unpacked into a scratch project's node_modules, and the
# typed examples of test/types are compiled against it under each module
# resolution TypeScript offers (node16, bundler, node10, and bundler with the
# `browser` condition and the DOM's types for browser.mts), strict, by the
# oldest TypeScript the package supports (5.0) and by the newest. The configs
# set "types": [], so a declaration that uses Node's types must reference them
# itself; core.ts is compiled in a project with no @types/node at all. Every
# @ts-expect-error there must really be an error. (The tests of the hash
# object, combining, the command and the tarball's file list run with the
# JavaScript suite, from test/js/extras.)
set -euo pipefail
cd "$(dirname "$0")/../.."
repo="$PWD"
compilers=("$repo/node_modules/typescript-5.0/bin/tsc" "$repo/node_modules/typescript-newest/bin/tsc")
for need in "${compilers[@]}" "$repo/node_modules/@types/node/package.json"; do
  if [[ ! -e "$need" ]]; then
    echo "15-extras: $need is missing; install the dev dependencies (npm ci)" >&2
    exit 1
  fi
done

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
npm pack --ignore-scripts --silent --pack-destination "$scratch" >/dev/null
tarball="$(echo "$scratch"/hwcrc-*.tgz)"

# A project holding the unpacked package and, if asked, Node's types.
make_project() {
  local project="$1" with_node_types="$2"
  mkdir -p "$project/node_modules/@types"
  tar -xzf "$tarball" -C "$project/node_modules"
  mv "$project/node_modules/package" "$project/node_modules/hwcrc"
  if [[ "$with_node_types" == yes ]]; then
    ln -s "$repo/node_modules/@types/node" "$project/node_modules/@types/node"
  fi
  echo '{ "name": "typed-example", "private": true }' >"$project/package.json"
  cp test/types/*.ts test/types/*.mts test/types/tsconfig*.json "$project/"
}
make_project "$scratch/typed" yes
make_project "$scratch/bare" no

for tsc in "${compilers[@]}"; do
  version="$(node "$tsc" --version)"
  configs=(tsconfig.json tsconfig.bundler.json tsconfig.node10.json)
  # TypeScript 7 removed node10 resolution (its users are on 6 or older).
  if [[ "$version" =~ ^Version\ ([0-9]+) ]] && ((BASH_REMATCH[1] >= 7)); then
    configs=(tsconfig.json tsconfig.bundler.json)
    echo "types: node10 resolution does not exist in $version; checked under the older compiler"
  fi
  configs+=(tsconfig.browser.json)
  for config in "${configs[@]}"; do
    (cd "$scratch/typed" && node "$tsc" -p "$config")
    echo "types: $config passed under $version"
  done
  (cd "$scratch/bare" && node "$tsc" -p tsconfig.core.json)
  echo "types: tsconfig.core.json (no @types/node) passed under $version"
done
