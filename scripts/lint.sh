#!/usr/bin/env bash
# Lint: clang-format (the style in .clang-format) over every C and C++ source
# of the project, and eslint (eslint.config.mjs) over the JavaScript. Reports
# every finding and fails if there is one; changes no file.
set -euo pipefail
cd "$(dirname "$0")/.."
status=0

if ! command -v clang-format >/dev/null; then
  echo "lint: clang-format is missing; install it (scripts/setup-system.sh)" >&2
  exit 1
fi
mapfile -d '' sources < <(find src test fuzz bench cmake -type f \
  \( -name '*.c' -o -name '*.cc' -o -name '*.cpp' -o -name '*.h' -o -name '*.hpp' \) -print0 | sort -z)
if ((${#sources[@]} == 0)); then
  echo "lint: no C or C++ sources found" >&2
  exit 1
fi
clang-format --dry-run -Werror "${sources[@]}" || status=1

if [[ ! -x node_modules/.bin/eslint ]]; then
  echo "lint: eslint is missing; install the dev dependencies (npm ci)" >&2
  exit 1
fi
node_modules/.bin/eslint --max-warnings 0 . || status=1

((status == 0)) && echo "lint: clang-format and eslint found nothing"
exit "$status"
