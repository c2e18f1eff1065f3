#!/usr/bin/env bash
# Runs every test suite: each script in scripts/test.d/, in name order.
# A suite that needs a tool this machine lacks says so and fails, so a
# missing install step shows up instead of passing quietly.
set -euo pipefail
cd "$(dirname "$0")/.."
failed=()
for suite in scripts/test.d/*.sh; do
  echo "==> ${suite}"
  if ! bash "$suite"; then
    failed+=("$suite")
  fi
done
if ((${#failed[@]})); then
  echo "FAILED suites: ${failed[*]}" >&2
  exit 1
fi
echo "all suites passed"
