#!/usr/bin/env bash
# Test only. Makes the libstdc++.so.6 that a musl build of Bun needs and
# Debian does not ship for musl: Debian's own static libstdc++, libgcc_eh
# and libgcc (built for glibc), linked -shared against musl's libc.so. Only
# the C++ symbols the given executable imports and musl lacks are pulled in
# (-Wl,-u), and glibc-compat.c gives what those archives call that musl 1.2.3
# lacks. --no-undefined makes any other gap a link error here rather than a
# failed load later.
#   test/hosts/musl-runtime/build-libstdcxx.sh aarch64|x86_64 EXECUTABLE OUT_DIR
set -euo pipefail
arch=$1 executable=$2 out=$3
case "$arch" in
  aarch64) gcc=aarch64-linux-gnu-gcc ;;
  x86_64) gcc=gcc ;;
  *) echo "build-libstdcxx: no such architecture: $arch" >&2; exit 2 ;;
esac
musl_lib=/usr/lib/$arch-linux-musl
musl_include=/usr/include/$arch-linux-musl
for need in "$musl_lib/libc.so" "$musl_include/stdlib.h"; do
  [[ -e $need ]] || { echo "build-libstdcxx: $need is missing (scripts/setup-system.sh installs musl)" >&2; exit 1; }
done
archives=()
for name in libstdc++.a libgcc_eh.a libgcc.a; do
  file=$("$gcc" -print-file-name="$name")
  [[ -f $file ]] || { echo "build-libstdcxx: $gcc has no $name" >&2; exit 1; }
  archives+=("$file")
done

mkdir -p "$out"
imports() { readelf --dyn-syms -W "$1" | awk -v want="$2" '$7 == "UND" && $8 != "" && (want == "all" || $5 != "WEAK") { sub(/@.*/, "", $8); print $8 }' | sort -u; }
defines() { readelf --dyn-syms -W "$1" | awk '$7 != "UND" && $8 != "" { sub(/@.*/, "", $8); print $8 }' | sort -u; }
# Weak imports may stay unbound; the strong ones musl lacks are what to pull in.
comm -23 <(imports "$executable" strong) <(defines "$musl_lib/libc.so") >"$out/pulled-in.txt"
[[ -s "$out/pulled-in.txt" ]] || { echo "build-libstdcxx: $executable imports nothing that musl lacks" >&2; exit 1; }
undefined=()
while read -r symbol; do undefined+=("-Wl,-u,$symbol"); done <"$out/pulled-in.txt"

here=$(cd "$(dirname "$0")" && pwd)
clang --target="$arch-linux-musl" -nostdinc -isystem "$(clang -print-resource-dir)/include" -isystem "$musl_include" \
  -O2 -fPIC -Wall -Wextra -Werror -shared -fuse-ld=lld -nostdlib -Wl,-soname,libstdc++.so.6 -Wl,--no-undefined \
  "${undefined[@]}" "$here/glibc-compat.c" "${archives[@]}" -L"$musl_lib" -lc -o "$out/libstdc++.so.6"
