#!/usr/bin/env bash
# Style and lint first, as they take seconds: see scripts/lint.sh.
set -euo pipefail
exec bash "$(dirname "$0")/../lint.sh"
