#!/usr/bin/env bash
# Runs COMMAND in the test lane that ctest allotted to the test, with
# WINEPREFIX, DISPLAY and KDX_LANE_CPU set to the lane's (tools/test-lanes.sh
# prepared it; tools/wine-run.sh runs Wine programs on that CPU):
#
#   tools/in-lane.sh COMMAND [ARGUMENT...]
#
# ctest names the lane in CTEST_RESOURCE_GROUP_0_LANES ("id:3,slots:1"), and
# holds it for this test alone until the test has ended. It must be the
# command that ctest starts (add_lane_test makes it so): a time-out kills
# that process alone, and whatever it started lives on. So a test that did
# not pass, or did not end by itself, may have left Windows programs running
# in the lane; the lane's Wine server is then ended, and they with it,
# before the next test there.
set -u
if [ -n "${KDX_LANE:-}" ]; then exec "$@"; fi  # already inside its lane
: "${KDX_LANES:?KDX_LANES must name the folder of the test lanes}"
if [ "${CTEST_RESOURCE_GROUP_0:-}" != lanes ] || [ -z "${CTEST_RESOURCE_GROUP_0_LANES:-}" ]; then
  echo "in-lane.sh: no test lane allotted. Run the tests with ctest in the build folder" \
       "(or tools/run-tests.sh), which hands out the lanes of build/lanes.json;" \
       "a ctest given a resource file of its own must offer \"lanes\" in it." >&2
  exit 1
fi
id=${CTEST_RESOURCE_GROUP_0_LANES#id:}
id=${id%%,*}
lane=$KDX_LANES/$id
if [ ! -f "$lane/display" ]; then
  echo "in-lane.sh: lane $id is not ready: the test_lanes fixture (tools/test-lanes.sh start)" \
       "did not run or failed" >&2
  exit 1
fi
export KDX_LANE=$id WINEPREFIX=$lane/prefix DISPLAY KDX_LANE_CPU
DISPLAY=$(cat "$lane/display")
KDX_LANE_CPU=$(cat "$lane/cpu")

quiet() { "$@" </dev/null >/dev/null 2>&1; }
reset_lane() { quiet wineserver -k; quiet wineserver -w; }
# The lane's last test left its mark: it did not get to its end.
if [ -e "$lane/busy" ]; then reset_lane; fi
echo $$ >"$lane/busy"
# Only while the lane is still this test's: a killed test's command that
# ends later must not touch the test that has the lane by then.
still_ours() { [ "$(cat "$lane/busy" 2>/dev/null)" = $$ ]; }
leave() {
  if still_ours; then
    [ "$1" -eq 0 ] || reset_lane
    rm -f "$lane/busy"
  fi
  exit "$1"
}
# A server that was ended starts again here, with its services, so that
# nothing that lives on in the lane holds this test's output open.
if quiet taskset -c "$KDX_LANE_CPU" wineserver -p; then
  quiet taskset -c "$KDX_LANE_CPU" wineboot
fi

# In the background, so that a signal is taken at once, not after the command.
"$@" &
child=$!
trap 'kill "$child" 2>/dev/null; leave 143' TERM INT
wait "$child"
leave $?
