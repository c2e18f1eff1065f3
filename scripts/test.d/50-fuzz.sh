#!/usr/bin/env bash
# libFuzzer targets in fuzz/, built with clang under ASan and UBSan, each run
# for a fixed time (HWCRC_FUZZ_SECONDS, default 60) from its committed seed
# corpus. A finding fails the suite; its input is kept in build/fuzz-findings/.
set -euo pipefail
cd "$(dirname "$0")/../.."

seconds="${HWCRC_FUZZ_SECONDS:-60}"
build=build/cmake-fuzz
for tool in clang clang++ cmake; do
  command -v "$tool" >/dev/null || { echo "50-fuzz: $tool is missing (scripts/setup-system.sh installs it)" >&2; exit 1; }
done
runtime="$(clang -print-resource-dir)/lib/linux/libclang_rt.fuzzer-$(uname -m).a"
[ -f "$runtime" ] || { echo "50-fuzz: clang's libFuzzer runtime is missing (Debian: libclang-rt-14-dev)" >&2; exit 1; }

generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
mkdir -p build
CC=clang CXX=clang++ cmake -S . -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DHWCRC_BUILD_FUZZERS=ON -DHWCRC_SANITIZE=address,undefined >"$build.log" 2>&1 || { cat "$build.log" >&2; exit 1; }

fuzzers=()
for source in fuzz/*_fuzzer.cc; do
  name="$(basename "$source" _fuzzer.cc)"
  fuzzers+=("$name")
done
targets=("${fuzzers[@]/#/hwcrc_}")
targets=("${targets[@]/%/_fuzzer}")
cmake --build "$build" --parallel "$(nproc)" --target "${targets[@]}" >>"$build.log" 2>&1 ||
  { tail -50 "$build.log" >&2; exit 1; }

findings=build/fuzz-findings
mkdir -p "$findings"
status=0
for name in "${fuzzers[@]}"; do
  work="build/fuzz-corpus/$name"
  mkdir -p "$work"
  echo "fuzz: $name for ${seconds}s"
  # The seeds come second: libFuzzer adds new inputs only to the first folder.
  if ! "$build/fuzz/hwcrc_${name}_fuzzer" -max_total_time="$seconds" -max_len=1048576 -timeout=30 \
      -rss_limit_mb=4096 -print_final_stats=1 -artifact_prefix="$findings/$name-" \
      "$work" "fuzz/corpus/$name" >"$findings/$name.log" 2>&1; then
    tail -40 "$findings/$name.log" >&2
    echo "fuzz: $name FAILED; the input is in $findings/" >&2
    status=1
    continue
  fi
  grep -E '^(Done|stat::number_of_executed_units|stat::new_units_added)' "$findings/$name.log" | sed "s/^/fuzz: $name: /"
done
exit "$status"
