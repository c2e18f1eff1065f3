#!/usr/bin/env bash
# Stress, bounded in count and time: workers loading and terminated while the
# main thread calls, a million string calls and a million refusals with the
# resident set flat, a 4 GiB Uint8Array and the longest string (about 7 GiB
# of memory at the peak).
# Counts: HWCRC_STRESS_ROUNDS, HWCRC_STRESS_WORKERS, HWCRC_STRESS_CALLS.
set -euo pipefail
cd "$(dirname "$0")/../.."
command -v node >/dev/null || { echo "55-stress: node is missing" >&2; exit 1; }
node --test --test-concurrency=1 test/stress/*.test.js
