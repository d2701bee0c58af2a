#!/usr/bin/env bash
# Runs a Windows test program under Wine for ctest, in the test's lane
# (tools/in-lane.sh) and on the lane's CPU. Its output goes through a file: Wine starts its
# services and desktop on demand, from whichever program needs them first,
# and those outlive it holding its output open; ctest would otherwise wait
# for them to end before it finishes the test.
set -u
if [ -z "${KDX_LANE:-}" ]; then exec "$(dirname "$0")/in-lane.sh" "$0" "$@"; fi
log=$(mktemp)
show() { cat "$log"; rm -f "$log"; }
taskset -c "$KDX_LANE_CPU" wine "$@" >"$log" 2>&1 </dev/null &
child=$!
trap 'kill "$child" 2>/dev/null; wait "$child"; show; exit 143' TERM INT
wait "$child"
status=$?
show
exit $status
