#!/usr/bin/env bash
# Paired A/B of the 512-bit kernels: this tree against REVISION, with ISA-L.
#   bash bench/ab/run.sh REVISION [crc32|crc32c] [LENGTH...] [-- chained]
# Pin it to one core (taskset -c N) on a busy machine.
set -euo pipefail
cd "$(dirname "$0")/../.."
rev=${1:?a revision to compare against}
kind=${2:-crc32}
shift $(( $# >= 2 ? 2 : 1 ))
mode=""
lengths=()
for a in "$@"; do [ "$a" = chained ] && mode=chained || lengths+=("$a"); done
[ ${#lengths[@]} -gt 0 ] || lengths=(16 64 256 1024 65536 1048576)
out=build/bench-ab
rm -rf "$out" && mkdir -p "$out/base"
git archive "$rev" src | tar -x -C "$out/base"
# Compiled as the shipped linux-x64 module is: glibc-floor.h with the base
# symbol version release/targets.js gives that target.
base=$(node -p "require('./release/targets.js').TARGETS['linux-x64'].glibcBase")
flags=(-O3 -DNDEBUG -std=c++20 -fno-exceptions -fno-rtti "-DHWCRC_GLIBC_BASE=\"$base\"" -include cmake/glibc-floor.h)
for f in crc_x86_avx512 crc_table; do
  g++ "${flags[@]}" -Dhwcrc=hwcrc_base -I"$out/base/src" -c "$out/base/src/checksum/$f.cc" -o "$out/base-$f.o"
  g++ "${flags[@]}" -Isrc -c "src/checksum/$f.cc" -o "$out/this-$f.o"
done
g++ "${flags[@]}" -Isrc bench/ab/kernel_ab.cc "$out"/*.o -lisal -o "$out/kernel_ab"
for n in "${lengths[@]}"; do "$out/kernel_ab" "$kind" "$n" $mode; done
