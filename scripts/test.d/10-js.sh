#!/usr/bin/env bash
# The JavaScript suite against the host build in build/Release.
set -euo pipefail
cd "$(dirname "$0")/../.."
node --test test/js/
