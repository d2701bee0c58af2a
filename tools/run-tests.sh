#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test under Wine,
# as many at once as this machine has CPUs (nproc, which honours taskset),
# each Wine test in a lane of its own: a Wine prefix and an Xvfb display
# that no other running test shares (tools/test-lanes.sh). Extra arguments
# go to ctest.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}

"$root/tools/install-deps.sh"

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release ${CMAKE_ARGS:-}
cmake --build "$build" -j "$(nproc)"

# An interrupted run ends its lanes' servers and displays all the same
# (the test_lanes fixture's cleanup does it when ctest gets that far).
cleanup() {
  KDX_LANES=$build/lanes KDX_WINE_TEMPLATE=$build/wineprefix \
    "$root/tools/test-lanes.sh" stop >/dev/null 2>&1 || true
}
trap cleanup EXIT

cd "$build"
ctest --output-on-failure --verbose -j "$(nproc)" "$@"
