#!/usr/bin/env bash
# The type declarations: the typed examples in test/types must compile against
# them, and every @ts-expect-error there must really be an error. (The tests of
# the hash object, combining, the command and the package contents run with
# the JavaScript suite, from test/js/extras.)
set -euo pipefail
cd "$(dirname "$0")/../.."
tsc=node_modules/.bin/tsc
if [[ ! -x "$tsc" ]]; then
  echo "15-extras: $tsc is missing; install the dev dependencies (npm ci)" >&2
  exit 1
fi
"$tsc" -p test/types
echo "type check of test/types passed"
