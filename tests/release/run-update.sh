#!/usr/bin/env bash
# Runs the whole update with the executable EXE under Wine, as a user would,
# against a simulated printer with old firmware: the dialog driver clicks
# the start button, power-cycles the printer when told and closes the tool
# once the printer is up to date (tools/run-main.sh drives it the same way).
#
#   tests/release/run-update.sh EXE SIMULATOR DRIVER
#
# Runs in the tests' Wine environment with an X display; fails unless the
# driver saw the update completed and the printer up to date.
set -uo pipefail
exe=$1 simulator=$2 driver=$3
# On the test lane's CPU, as tools/wine-run.sh runs the test programs.
if [ -n "${KDX_LANE_CPU:-}" ]; then taskset -cp "$KDX_LANE_CPU" $$ >/dev/null; fi

sim_pid="" tool_pid=""
cleanup() {
  # Asked to stop, the simulator unplugs itself and leaves no device behind.
  if [ -n "$sim_pid" ]; then
    wine "$simulator" --quit </dev/null >/dev/null 2>&1
    wait "$sim_pid" 2>/dev/null
  fi
  if [ -n "$tool_pid" ]; then kill "$tool_pid" 2>/dev/null; wait "$tool_pid" 2>/dev/null; fi
}
trap cleanup EXIT

wine "$simulator" --version 0x2000 </dev/null >/dev/null 2>&1 &
sim_pid=$!
wine "$exe" </dev/null >/dev/null 2>&1 &
tool_pid=$!
states=$(wine "$driver" --update --limit 120 --tool "$(winepath -w "$exe" 2>/dev/null)" \
         </dev/null 2>&1 | tr -d '\r')
status=$?
echo "the dialog showed:" $states
wait "$tool_pid"
tool_status=$?
tool_pid=""
[ $status -eq 0 ] || { echo "the driver failed ($status)" >&2; exit 1; }
[ $tool_status -eq 0 ] || { echo "the tool ended with $tool_status" >&2; exit 1; }
for state in update-ready completed up-to-date closed; do
  grep -qx "$state" <<<"$states" || { echo "the dialog never showed $state" >&2; exit 1; }
done
