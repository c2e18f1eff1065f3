#!/usr/bin/env bash
# The npm packages as a release makes them (npm run pack:release):
#   - the release command refuses, packing nothing, when a binary of the
#     platform table is missing or fails its artifact check;
#   - it writes the main tarball and one per platform into one folder: the
#     main one with JavaScript, WebAssembly and sources but no binary and no
#     install script, listing every platform package in optionalDependencies
#     at its own version; each platform one with only its binary, os, cpu
#     and (Linux) libc from its row;
#   - installed offline into a scratch project and built from source there on
#     purpose (npx hwcrc-build), with a package manager on PATH that fails if
#     it is ever run: the bundled source builds and the build loads;
#   - hwcrc-build says what happened: what asked for the build, what the
#     loader tried, a missing tool in one line, the signal that ended a
#     build, and nothing built where a build would change nothing;
#   - HWCRC_MIMALLOC_SOURCE is read afresh at every configure.
set -euo pipefail
cd "$(dirname "$0")/../.."
repo=$PWD
# The bundled mimalloc source is what the build must use.
unset HWCRC_MIMALLOC_SOURCE HWCRC_BINARY HWCRC_BACKEND HWCRC_BUILD_FROM_SOURCE npm_config_build_from_source

fail() { echo "45-package: $*" >&2; exit 1; }
for tool in cmake node npm tar; do
  command -v "$tool" >/dev/null || fail "$tool is missing (scripts/setup-system.sh installs it)"
done
step() { echo "--- 45-package (${SECONDS}s): $*"; }

mapfile -t artifacts < <(node -p 'require("./release/artifacts.js").ARTIFACTS.map((a) => a.out).join("\n")')
for artifact in "${artifacts[@]}"; do
  if [[ ! -e "$artifact" ]]; then
    step "prebuilt binaries (missing: $artifact)"
    node release/prebuild.js >/dev/null
    break
  fi
done

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

step "pack:release refuses a missing binary, and one that fails its check"
bare="$scratch/bare"
mkdir -p "$bare/lib" "$bare/cmake"
cp package.json LICENSE "$bare/"
cp -r release "$bare/"
cp -r lib/backend "$bare/lib/"
cp cmake/node-api.json "$bare/cmake/"
ln -s "$repo/node_modules" "$bare/node_modules"
# Every binary but the last; the first replaced by the arm64 one.
for artifact in "${artifacts[@]::${#artifacts[@]}-1}"; do
  mkdir -p "$bare/$(dirname "$artifact")" && cp "$artifact" "$bare/$artifact"
done
cp "${artifacts[2]}" "$bare/${artifacts[0]}"
if (cd "$bare" && node release/pack-release.js --out "$bare/out" >"$scratch/refusal.out" 2>"$scratch/refusal.log"); then
  fail "pack:release packed without ${artifacts[-1]}"
fi
refusal=$(cat "$scratch/refusal.log")
[[ "$refusal" == "hwcrc: pack:release refused: "* && "$refusal" == *"Build them with npm run prebuilds" ]] ||
  { echo "$refusal"; fail "pack:release did not refuse in one line"; }
[[ "$refusal" == *"${artifacts[-1]} is missing"* ]] || { echo "$refusal"; fail "the refusal does not name the missing binary"; }
[[ "$refusal" == *"${artifacts[0]} fails its check as linux-x64: machine is AArch64"* ]] ||
  { echo "$refusal"; fail "the refusal does not name the binary that fails its check"; }
[[ "$refusal" != *"${artifacts[1]}"* ]] || { echo "$refusal"; fail "the refusal names a good binary"; }
compgen -G "$bare/out/*.tgz" >/dev/null && fail "pack:release left a tarball behind"

step "npm run pack:release"
release="$scratch/release"
npm run --silent pack:release -- --out "$release" >"$scratch/release.log" 2>"$scratch/release.err" ||
  { cat "$scratch/release.log" "$scratch/release.err"; fail "pack:release failed"; }
cat "$scratch/release.log"
version=$(node -p 'require("./package.json").version')
main="$release/hwcrc-$version.tgz"
[[ -f "$main" ]] || fail "no main tarball"
expected=$(node -p "require('./lib/backend/platforms.js').PLATFORMS.map((r) => 'hwcrc-' + r.name + '-$version.tgz').concat('hwcrc-$version.tgz').sort().join(' ')")
[[ "$(cd "$release" && ls | sort | xargs)" == "$expected" ]] || fail "the release folder holds $(ls "$release"), not $expected"

tar -tzf "$main" | sed 's#^package/##' | sort >"$scratch/contents"
for file in LICENSE THIRD-PARTY-NOTICES.md third_party/mimalloc/LICENSE bin/hwcrc-build.js lib/backend/platforms.js \
  wasm/hwcrc.simd.wasm; do
  grep -qxF "$file" "$scratch/contents" || fail "the main tarball lacks $file"
done
grep -qx 'third_party/mimalloc/mimalloc_.*\.orig\.tar\..*' "$scratch/contents" || fail "the main tarball lacks mimalloc's source"
if grep -E '\.node$|^prebuilds/' "$scratch/contents"; then fail "the main tarball carries a binary"; fi
manifests="$scratch/manifests"
mkdir -p "$manifests"
for tarball in "$release"/*.tgz; do
  tar -xzOf "$tarball" package/package.json >"$manifests/$(basename "$tarball" .tgz).json"
done
node - "$manifests" "$version" "$release" "$repo" <<'JS' || fail "the release manifests are wrong"
const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const [manifests, version, release, repo] = process.argv.slice(2);
const { PLATFORMS, BINARY } = require(path.join(repo, 'lib/backend/platforms.js'));
const read = (name) => JSON.parse(fs.readFileSync(path.join(manifests, `${name}.json`), 'utf8'));
const INSTALL_SCRIPTS = ['preinstall', 'install', 'postinstall'];
const main = read(`hwcrc-${version}`);
for (const script of INSTALL_SCRIPTS) assert.equal(main.scripts?.[script], undefined, `main package has ${script}`);
assert.deepEqual(main.optionalDependencies, Object.fromEntries(PLATFORMS.map((row) => [row.package, version])));
assert.equal(main.os, undefined, 'the main package installs anywhere');
for (const row of PLATFORMS) {
  const pkg = read(`hwcrc-${row.name}-${version}`);
  assert.equal(pkg.name, row.package);
  assert.equal(pkg.version, version);
  assert.deepEqual([pkg.os, pkg.cpu, pkg.libc], [[row.os], [row.cpu], row.libc ? [row.libc] : undefined], row.name);
  assert.equal(pkg.scripts, undefined, `${row.package} has scripts`);
  assert.equal(pkg.dependencies, undefined, `${row.package} has dependencies`);
  const tarball = path.join(release, `hwcrc-${row.name}-${version}.tgz`);
  const files = execFileSync('tar', ['-tzf', tarball], { encoding: 'utf8' }).trim().split('\n').sort();
  assert.deepEqual(files, ['package/LICENSE', 'package/README.md', `package/${BINARY}`, 'package/package.json'], row.name);
  const binary = execFileSync('tar', ['-xzOf', tarball, `package/${BINARY}`], { maxBuffer: 64 << 20 });
  assert.ok(binary.equals(fs.readFileSync(path.join(repo, 'npm', row.name, BINARY))), `${row.package} holds another binary`);
}
JS

step "installed offline, built from the bundled source on purpose (npx hwcrc-build), with no package manager"
project="$scratch/project"
stand_in="$scratch/no-package-manager"
mkdir -p "$project" "$stand_in"
for manager in apt-get apt dpkg apk yum dnf; do
  printf '#!/bin/sh\necho "%s $*" >>"%s/ran"\nexit 1\n' "$manager" "$stand_in" >"$stand_in/$manager"
  chmod +x "$stand_in/$manager"
done
echo '{ "name": "user-project", "private": true }' >"$project/package.json"
# Its dependencies as this repository has them, so npm needs no registry.
mkdir -p "$project/node_modules"
dependencies=$(node -p 'Object.keys(require("./package.json").dependencies).join(" ")')
for name in $(node test/runtimes/closure.js $dependencies); do cp -r "node_modules/$name" "$project/node_modules/"; done
(cd "$project" && npm install --offline --omit=optional --no-audit --no-fund --foreground-scripts "$main" \
  >"$scratch/install.log" 2>&1) || { tail -40 "$scratch/install.log"; fail "install failed"; }
installed="$project/node_modules/hwcrc"
built="$installed/build/Release/hwcrc.node"
[[ ! -e "$installed/build" ]] || fail "installing built something"
backend() { (cd "$project" && node -p 'require("hwcrc/backend").name'); }
[[ "$(backend)" == wasm ]] || fail "with no platform package and no build, the package does not run on WebAssembly"
(cd "$project" && PATH="$stand_in:$PATH" npx --offline hwcrc-build >"$scratch/build.log" 2>&1) ||
  { tail -40 "$scratch/build.log"; fail "npx hwcrc-build failed"; }
[[ ! -e "$stand_in/ran" ]] || fail "the build ran a package manager: $(cat "$stand_in/ran")"
[[ "$(head -n1 "$scratch/build.log")" == "hwcrc-build: building $built from source, because hwcrc-build was run" ]] ||
  { head -3 "$scratch/build.log"; fail "the build did not say what it builds and why"; }
grep -qE "^-- mimalloc: source $installed/build/cmake-host/_deps/mimalloc/[^/]+, from the package's copy$" \
  "$scratch/build.log" || { grep mimalloc "$scratch/build.log"; fail "the build did not use the bundled mimalloc source"; }
[[ "$(tail -n1 "$scratch/build.log")" == "hwcrc-build: built $built, which loads" ]] ||
  { tail -3 "$scratch/build.log"; fail "the build did not end by saying it loads"; }
probe='const m = require("hwcrc"); console.log(m.crc32("123456789").toString(16), m.crc32c("123456789").toString(16), require("hwcrc/backend").name)'
[[ "$(cd "$project" && node -e "$probe")" == "cbf43926 e3069283 native" ]] || fail "the package does not run its build"

step "hwcrc-build says what asked, what was tried and how the build ended"
bin="$project/node_modules/.bin/hwcrc-build"
nope="$scratch/nope.node"
# A real (incremental) build with HWCRC_BINARY set: it says the loader takes
# that file instead.
(cd "$project" && HWCRC_BINARY="$nope" "$bin" >"$scratch/named.log" 2>&1) || { tail "$scratch/named.log"; fail "the rebuild failed"; }
[[ "$(tail -n1 "$scratch/named.log")" == "hwcrc-build: HWCRC_BINARY names $nope: the loader takes that file instead of this build while it is set" ]] ||
  { tail -3 "$scratch/named.log"; fail "the build did not say that HWCRC_BINARY overrides it"; }
# Stand-in tools: cmake that passes the version check, then ends as told.
tools="$scratch/tools"
mkdir -p "$tools"
cmake_stand_in() {
  printf '#!/bin/sh\nif [ "$1" = --version ]; then echo "cmake version 3.31.6"; exit 0; fi\necho "cmake $*" >>"%s/cmake-ran"\n%s\n' \
    "$scratch" "$1" >"$tools/cmake"
  chmod +x "$tools/cmake"
}
only_node="$scratch/only-node"
mkdir -p "$only_node"
ln -s "$(command -v node)" "$only_node/node"
# Each case: name, environment, PATH, arguments, exit status, first line ('*'
# for any), last line, and whether cmake may run.
hwcrc_build() {
  local name=$1 env=$2 path=$3 args=$4 status=$5 first=$6 last=$7 runs=$8 log="$scratch/case-$1.log"
  rm -f "$scratch/cmake-ran"
  local got=0
  (cd "$project" && env -u CC -u CXX $env PATH="$path" node "$bin" $args >"$log" 2>&1) || got=$?
  [[ "$got" == "$status" ]] || { cat "$log"; fail "$name: exit status $got, not $status"; }
  [[ "$first" == '*' || "$(head -n1 "$log")" == "$first" ]] || { cat "$log"; fail "$name: first line is not: $first"; }
  [[ "$(tail -n1 "$log")" == "$last" ]] || { cat "$log"; fail "$name: last line is not: $last"; }
  if grep -qE '^\s+at ' "$log"; then cat "$log"; fail "$name: a stack trace"; fi
  if [[ "$runs" == no && -e "$scratch/cmake-ran" ]]; then fail "$name: cmake ran: $(cat "$scratch/cmake-ran")"; fi
  return 0
}
building="hwcrc-build: building $built from source, because"
cmake_stand_in 'kill -KILL $$'
hwcrc_build signal '' "$tools:$PATH" '' 1 "$building hwcrc-build was run" 'hwcrc-build: the build was ended by SIGKILL' yes
grep -qxF 'build: cmake was ended by SIGKILL' "$scratch/case-signal.log" || fail "the build did not say which tool was killed"
cmake_stand_in 'exit 3'
hwcrc_build npm-flag 'npm_config_build_from_source=true' "$tools:$PATH" --if-needed 1 \
  "$building npm_config_build_from_source=true asks for it" 'hwcrc-build: the build failed (exit status 3)' yes
hwcrc_build variable 'HWCRC_BUILD_FROM_SOURCE=1' "$tools:$PATH" --if-needed 1 \
  "$building HWCRC_BUILD_FROM_SOURCE=1 asks for it" 'hwcrc-build: the build failed (exit status 3)' yes
hwcrc_build loads '' "$tools:$PATH" --if-needed 0 '*' 'hwcrc-build: nothing to build: a binary loads here' no
hwcrc_build named-missing "HWCRC_BINARY=$nope" "$tools:$PATH" --if-needed 1 \
  'hwcrc-build: not building: HWCRC_BINARY names the only file the loader tries, and it is refused:' \
  'hwcrc-build: unset HWCRC_BINARY to use a build, or name a binary that loads' no
grep -qE "^  $nope: " "$scratch/case-named-missing.log" || fail "named-missing: the refused file is not listed"
hwcrc_build named-loads "HWCRC_BINARY=$built" "$tools:$PATH" --if-needed 0 '*' \
  "hwcrc-build: nothing to build: HWCRC_BINARY names $built, which loads" no
hwcrc_build unknown '' "$tools:$PATH" --force 2 '*' 'hwcrc-build: unknown option --force; usage: hwcrc-build [--if-needed]' no
# Without the build, nothing loads: --if-needed says what the loader tried.
rm -rf "$installed/build/Release"
hwcrc_build needed '' "$tools:$PATH" --if-needed 1 \
  "$building no binary for platform linux, architecture x64, C library glibc loads here:" \
  'hwcrc-build: the build failed (exit status 3)' yes
grep -qE "^  $built: " "$scratch/case-needed.log" || fail "needed: the local build's path is not listed as tried"
hwcrc_build no-cmake '' "$only_node" '' 1 '*' 'hwcrc-build: the build failed (exit status 1)' no
grep -qxF 'hwcrc: cannot build: cmake is not installed or not on PATH; a source build needs CMake 3.20 or later' \
  "$scratch/case-no-cmake.log" || { cat "$scratch/case-no-cmake.log"; fail "no-cmake: the missing tool is not named"; }
ln -s "$(command -v cmake)" "$only_node/cmake"
hwcrc_build no-compiler '' "$only_node" '' 1 '*' 'hwcrc-build: the build failed (exit status 1)' no
grep -qxF 'hwcrc: cannot build: no C compiler found (tried cc, gcc, clang; set CC to name one); a source build needs a C/C++ compiler with C++20' \
  "$scratch/case-no-compiler.log" || { cat "$scratch/case-no-compiler.log"; fail "no-compiler: the missing tool is not named"; }
[[ "$(backend)" == wasm ]] || fail "after a failed build the package does not run on WebAssembly"

step "HWCRC_MIMALLOC_SOURCE is read afresh at every configure"
headers=$(node -p 'require("node-api-headers").include_dir')
configure() { cmake -S "$installed" -B "$scratch/configure" -DNODE_API_HEADERS_DIR="$headers" "$@" >"$scratch/configure.log" 2>&1; }
HWCRC_MIMALLOC_SOURCE=/nonexistent configure && fail "configure passed with a mimalloc source that does not exist"
grep -qF 'mimalloc: /nonexistent, from the HWCRC_MIMALLOC_SOURCE environment' "$scratch/configure.log" ||
  { cat "$scratch/configure.log"; fail "configure did not name the bad source"; }
configure -DHWCRC_MIMALLOC_SOURCE="$installed" && fail "configure passed with a folder that is not mimalloc's"
configure || { cat "$scratch/configure.log"; fail "a bad mimalloc source stuck in the CMake cache"; }
echo "45-package: ok (${SECONDS}s)"
