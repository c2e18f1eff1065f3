#!/usr/bin/env bash
# The npm package as a user gets it:
#   - npm pack refuses to pack without every binary of the prebuild table;
#   - the packed tarball carries every prebuilt binary, mimalloc's source and
#     its licence notice, and no script that would fetch anything;
#   - installed offline into a scratch project and built from source there
#     (HWCRC_BUILD_FROM_SOURCE=1), with a package manager on PATH that fails
#     if it is ever run: the bundled source builds and the build loads;
#   - with no binary that fits and no cmake or compiler, the install says why
#     it builds and ends in one line, not a stack trace;
#   - HWCRC_MIMALLOC_SOURCE is read afresh at every configure.
set -euo pipefail
cd "$(dirname "$0")/../.."
# The bundled mimalloc source is what the install must use.
unset HWCRC_MIMALLOC_SOURCE

fail() { echo "45-package: $*" >&2; exit 1; }
for tool in cmake node npm tar; do
  command -v "$tool" >/dev/null || fail "$tool is missing (scripts/setup-system.sh installs it)"
done
step() { echo "--- 45-package (${SECONDS}s): $*"; }

mapfile -t artifacts < <(node -p 'require("./scripts/prebuild.js").ARTIFACTS.map((a) => a.out).join("\n")')
for artifact in "${artifacts[@]}"; do
  if [[ ! -e "$artifact" ]]; then
    step "prebuilt binaries (missing: $artifact)"
    node scripts/prebuild.js >/dev/null
    break
  fi
done

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

step "npm pack refuses without every prebuilt binary"
bare="$scratch/bare"
mkdir -p "$bare/scripts"
cp package.json "$bare/"
cp scripts/prepack.js scripts/prebuild.js "$bare/scripts/"
# All but the last binary of the table: the refusal names exactly that one.
for artifact in "${artifacts[@]::${#artifacts[@]}-1}"; do
  mkdir -p "$bare/$(dirname "$artifact")" && : >"$bare/$artifact"
done
if (cd "$bare" && npm pack --silent >"$scratch/refusal.out" 2>"$scratch/refusal.log"); then
  fail "npm pack packed without ${artifacts[-1]}"
fi
grep -qF "hwcrc: npm pack refused (prebuilt binaries): the prebuilt binaries ${artifacts[-1]} are missing" \
  "$scratch/refusal.log" || { cat "$scratch/refusal.log"; fail "npm pack did not say which binary is missing"; }
compgen -G "$bare/*.tgz" >/dev/null && fail "npm pack left a tarball behind"

step "npm pack"
tarball="$scratch/$(npm pack --pack-destination "$scratch" --silent)"
tar -tzf "$tarball" | sed 's#^package/##' | sort >"$scratch/contents"
for artifact in "${artifacts[@]}" THIRD-PARTY-NOTICES.md third_party/mimalloc/LICENSE; do
  grep -qxF "$artifact" "$scratch/contents" || fail "the tarball lacks $artifact"
done
grep -qx 'third_party/mimalloc/mimalloc_.*\.orig\.tar\..*' "$scratch/contents" || fail "the tarball lacks mimalloc's source"
if grep -E '^scripts/' "$scratch/contents" | grep -vxE 'scripts/(install|build|build-wasm)\.js'; then
  fail "the tarball ships scripts beyond the install and the builds"
fi

step "installed offline and built from the bundled source, with no package manager"
project="$scratch/project"
stand_in="$scratch/no-package-manager"
mkdir -p "$project" "$stand_in"
for manager in apt-get apt dpkg apk yum dnf; do
  printf '#!/bin/sh\necho "%s $*" >>"%s/ran"\nexit 1\n' "$manager" "$stand_in" >"$stand_in/$manager"
  chmod +x "$stand_in/$manager"
done
echo '{ "name": "user-project", "private": true }' >"$project/package.json"
(cd "$project" && PATH="$stand_in:$PATH" HWCRC_BUILD_FROM_SOURCE=1 npm install --offline --no-audit --no-fund \
  --foreground-scripts "$tarball" >"$scratch/install.log" 2>&1) || { tail -40 "$scratch/install.log"; fail "install failed"; }
[[ ! -e "$stand_in/ran" ]] || fail "the install ran a package manager: $(cat "$stand_in/ran")"
grep -qF 'hwcrc: building from source, because HWCRC_BUILD_FROM_SOURCE=1 asks for it' "$scratch/install.log" ||
  fail "the install did not say why it builds"
grep -qE "^-- mimalloc: source $project/node_modules/hwcrc/build/cmake-host/_deps/mimalloc/[^/]+, from the package's copy$" \
  "$scratch/install.log" ||
  { grep mimalloc "$scratch/install.log"; fail "the build did not use the bundled mimalloc source"; }
probe='const m = require("hwcrc");
const natives = Object.keys(require.cache).filter((f) => f.endsWith(".node"));
console.log(m.crc32("123456789").toString(16), m.crc32c("123456789").toString(16), natives.join(","))'
loaded=$(cd "$project" && node -e "$probe")
[[ "$loaded" == "cbf43926 e3069283 $project/node_modules/hwcrc/build/Release/hwcrc.node" ]] ||
  fail "the package built from source loads '$loaded'"

step "no binary that fits, no cmake, no compiler: one line, then the WebAssembly fallback; asked for, a failure"
installed="$project/node_modules/hwcrc"
rm -rf "$installed/build/Release" "$installed/prebuilds/linux-x64"
only_node="$scratch/only-node"
mkdir -p "$only_node"
ln -s "$(command -v node)" "$only_node/node"
fallback='hwcrc: the WebAssembly fallback will be used (HWCRC_BUILD_FROM_SOURCE=1 npm rebuild hwcrc retries the build)'
expect_fallback() {
  local bin=$1 reason=$2 log="$scratch/refusal-$3.log"
  (cd "$installed" && env -u CC -u CXX PATH="$bin" node scripts/install.js >"$log" 2>&1) ||
    { cat "$log"; fail "the install failed with $3 missing, where the fallback serves"; }
  [[ "$(head -n1 "$log")" == "hwcrc: building from source, because no binary for platform linux, architecture x64, C library glibc loads here:" ]] ||
    { cat "$log"; fail "the install did not say why it builds"; }
  grep -qF "  $installed/prebuilds/linux-x64/hwcrc.napi.glibc.node: not found" "$log" || { cat "$log"; fail "no file list"; }
  grep -qxF "$reason" "$log" || { cat "$log"; fail "the install did not say: $reason"; }
  [[ "$(tail -n1 "$log")" == "$fallback" ]] || { cat "$log"; fail "the install did not end in: $fallback"; }
  if grep -qE '^\s+at ' "$log"; then cat "$log"; fail "a stack trace"; fi
  # Asked for, the same missing tool fails the install, in one line.
  (cd "$installed" && env -u CC -u CXX PATH="$bin" HWCRC_BUILD_FROM_SOURCE=1 node scripts/install.js >"$log" 2>&1) &&
    fail "the install passed with $3 missing and a source build asked for"
  [[ "$(tail -n1 "$log")" == "hwcrc: the build failed (exit status 1)" ]] && grep -qxF "$reason" "$log" ||
    { cat "$log"; fail "the asked-for build did not fail in one line"; }
  if grep -qE '^\s+at ' "$log"; then cat "$log"; fail "a stack trace"; fi
}
expect_fallback "$only_node" \
  'hwcrc: cannot build: cmake is not installed or not on PATH; a source build needs CMake 3.20 or later' cmake
ln -s "$(command -v cmake)" "$only_node/cmake"
expect_fallback "$only_node" \
  'hwcrc: cannot build: no C compiler found (tried cc, gcc, clang; set CC to name one); a source build needs a C/C++ compiler with C++20' \
  compiler
# The package then loads, on its fallback.
[[ "$(cd "$project" && env -u HWCRC_BACKEND node -p 'require("hwcrc/backend").name')" == wasm ]] ||
  fail "the package does not load on its fallback"

step "HWCRC_MIMALLOC_SOURCE is read afresh at every configure"
headers=$(node -p 'require("node-api-headers").include_dir')
configure() { cmake -S "$installed" -B "$scratch/configure" -DNODE_API_HEADERS_DIR="$headers" "$@" >"$scratch/configure.log" 2>&1; }
HWCRC_MIMALLOC_SOURCE=/nonexistent configure && fail "configure passed with a mimalloc source that does not exist"
grep -qF 'mimalloc: /nonexistent, from the HWCRC_MIMALLOC_SOURCE environment' "$scratch/configure.log" ||
  { cat "$scratch/configure.log"; fail "configure did not name the bad source"; }
configure -DHWCRC_MIMALLOC_SOURCE="$installed" && fail "configure passed with a folder that is not mimalloc's"
configure || { cat "$scratch/configure.log"; fail "a bad mimalloc source stuck in the CMake cache"; }
echo "45-package: ok (${SECONDS}s)"
