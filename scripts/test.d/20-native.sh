#!/usr/bin/env bash
# The native tests: every kernel against a bitwise reference, the binding
# layer and module entry against a Node-API test double, and the module's
# exported symbols. Built in a directory of their own, module included.
set -euo pipefail
cd "$(dirname "$0")/../.."
for tool in cmake ctest node; do
  command -v "$tool" >/dev/null || { echo "20-native: $tool is missing (scripts/setup-system.sh installs it)" >&2; exit 1; }
done
build=build/cmake-native-tests
node install/build.js --tests --build-dir "$build" --output-dir "$build/out"
ctest --test-dir "$build" --output-on-failure --parallel 2
# The host module the package loads, when it has been built, passes the same
# symbol checks.
if [ -f build/Release/hwcrc.node ]; then
  HWCRC_MODULE=build/Release/hwcrc.node "$build/test/native/module_symbols_test"
fi
