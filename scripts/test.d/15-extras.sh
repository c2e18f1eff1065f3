#!/usr/bin/env bash
# The type declarations, as a user's project sees them: the package is packed
# with `npm pack`, unpacked into a scratch project's node_modules, and the
# typed examples of test/types are compiled against it under each module
# resolution TypeScript offers (node16, bundler, node10). Every
# @ts-expect-error there must really be an error. (The tests of the hash
# object, combining, the command and the tarball's file list run with the
# JavaScript suite, from test/js/extras.)
set -euo pipefail
cd "$(dirname "$0")/../.."
repo="$PWD"
tsc="$repo/node_modules/.bin/tsc"
for need in "$tsc" "$repo/node_modules/@types/node/package.json"; do
  if [[ ! -e "$need" ]]; then
    echo "15-extras: $need is missing; install the dev dependencies (npm ci)" >&2
    exit 1
  fi
done

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
npm pack --ignore-scripts --silent --pack-destination "$scratch" >/dev/null
project="$scratch/project"
mkdir -p "$project/node_modules/@types"
tar -xzf "$scratch"/hwcrc-*.tgz -C "$project/node_modules"
mv "$project/node_modules/package" "$project/node_modules/hwcrc"
ln -s "$repo/node_modules/@types/node" "$project/node_modules/@types/node"
echo '{ "name": "typed-example", "private": true }' >"$project/package.json"
cp test/types/*.ts test/types/*.mts test/types/tsconfig*.json "$project/"

cd "$project"
for config in tsconfig.json tsconfig.bundler.json tsconfig.node10.json; do
  "$tsc" -p "$config"
  echo "types: $config passed"
done
