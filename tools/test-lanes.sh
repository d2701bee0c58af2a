#!/usr/bin/env bash
# The test lanes. A lane is a Wine prefix of its own (so a Wine server of its
# own: its own named objects, single-instance marks, printer lock and
# simulated printers) and an Xvfb display of its own. ctest hands a lane to
# one test at a time through the "lanes" resource (build/lanes.json); the
# test_lanes fixture runs this script:
#
#   tools/test-lanes.sh start COUNT   prepares lanes 0 .. COUNT-1
#   tools/test-lanes.sh stop          ends every lane's Wine server and display
#
# with KDX_LANES naming the folder of the lanes and KDX_WINE_TEMPLATE the
# prefix that each lane starts as a copy of. The template is made once
# (wineboot takes its time) and again only when Wine or this script change;
# every start copies it afresh, so each run begins in clean prefixes.
set -euo pipefail
: "${KDX_LANES:?KDX_LANES must name the folder of the test lanes}"
: "${KDX_WINE_TEMPLATE:?KDX_WINE_TEMPLATE must name the template Wine prefix}"
export WINEARCH=${WINEARCH:-$("$(dirname "$0")/wine-arch.sh")} WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}

# Wine's background programs outlive the commands that start them; none may
# hold the caller's output open, since ctest waits for that to close.
quiet() { "$@" </dev/null >/dev/null 2>&1; }

prepare_template() {
  local stamp
  # A template of the other architecture would not run this build's programs.
  stamp="$(wine --version) $WINEARCH $(sha256sum "$0" | cut -d' ' -f1)"
  if [ "$(cat "$KDX_WINE_TEMPLATE/.kdx-template" 2>/dev/null)" = "$stamp" ]; then
    return
  fi
  echo "preparing the template Wine prefix $KDX_WINE_TEMPLATE"
  export WINEPREFIX=$KDX_WINE_TEMPLATE
  quiet wineserver -k || true
  rm -rf "$WINEPREFIX"
  mkdir -p "$WINEPREFIX"
  quiet wineboot -i
  reg() { quiet wine reg add "$@" /f; }
  # Japanese dialog texts need a font that has the glyphs. MS UI Gothic is
  # proportional, as IPAPGothic is (IPAGothic has a fixed pitch).
  reg 'HKCU\Software\Wine\Fonts\Replacements' /v 'MS UI Gothic' /t REG_SZ /d IPAPGothic
  # Windows open inside Wine's own virtual desktop: without a window
  # manager on the display, Wine waits about 2 s whenever a window is
  # hidden or destroyed.
  reg 'HKCU\Software\Wine\Explorer' /v Desktop /t REG_SZ /d Default
  reg 'HKCU\Software\Wine\Explorer\Desktops' /v Default /t REG_SZ /d 1024x768
  # Ended, so that the registry is on disk before the prefix is copied.
  quiet wineboot --end-session --shutdown || true
  quiet wineserver -k || true
  quiet wineserver -w || true
  grep -q 'IPAPGothic' "$WINEPREFIX/user.reg" ||
    { echo "the template's settings did not reach $WINEPREFIX/user.reg" >&2; exit 1; }
  echo "$stamp" >"$WINEPREFIX/.kdx-template"
}

# A copy of the template at $1. Its programs, libraries and tables (about
# 600 MB, which Wine only ever reads) are hard links into the template; the
# rest, the registry above all, which the Wine server rewrites in place when
# a file has more than one link, is copied.
copy_template() {
  cp -al "$KDX_WINE_TEMPLATE" "$1"
  (cd "$KDX_WINE_TEMPLATE" &&
    find . -type f ! \( -path './drive_c/windows/*' -regextype posix-extended \
                        -iregex '.*\.(dll|exe|drv|sys|ocx|cpl|acm|ax|tlb|ds|com|vxd|mui|nls|msstyles)' \) \
         -exec cp -p --remove-destination {} "$1/{}" \;)
}

# The CPUs that this process may run on (nproc counts the same), one a line.
allowed_cpus() {
  local item
  for item in $(sed -n 's/^Cpus_allowed_list:[[:space:]]*//p' /proc/self/status | tr , ' '); do
    if [[ $item == *-* ]]; then seq "${item%-*}" "${item#*-}"; else echo "$item"; fi
  done
}

# Lane $1: a fresh copy of the template, its display, its CPU and its Wine
# server with the services up, so that the lane's first test does not wait
# for them.
start_lane() {
  local lane=$KDX_LANES/$1
  rm -rf "$lane"
  mkdir -p "$lane"
  # A lane's Wine programs and its Wine server run on one CPU: a transfer is
  # some 50,000 hand-overs between the tool, the simulated printer and the
  # server, which take half the time or less on one CPU than across several
  # under a full load, and the lanes keep out of each other's way.
  local cpus
  mapfile -t cpus < <(allowed_cpus)
  echo "${cpus[$1 % ${#cpus[@]}]}" >"$lane/cpu"
  copy_template "$lane/prefix"
  # Xvfb takes the first free display number and writes it into the file:
  # no other run on this machine can take the same one. In a session of its
  # own, so that a Ctrl+C meant for ctest leaves it to stop.
  : >"$lane/display-number"
  setsid Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp \
    3>"$lane/display-number" </dev/null >/dev/null 2>&1 &
  echo $! >"$lane/xvfb.pid"
  local number=""
  for _ in $(seq 1 100); do
    number=$(tr -dc 0-9 <"$lane/display-number")
    [ -n "$number" ] && break
    sleep 0.1
  done
  [ -n "$number" ] || { echo "lane $1: Xvfb did not start" >&2; return 1; }
  echo ":$number" >"$lane/display"
  export WINEPREFIX=$lane/prefix DISPLAY=:$number
  quiet taskset -c "$(cat "$lane/cpu")" wineserver -p
  quiet taskset -c "$(cat "$lane/cpu")" wineboot
}

# Lane $1's Wine server (and every program in the lane with it) and display.
stop_lane() {
  local lane=$1 pid
  [ -d "$lane/prefix" ] && WINEPREFIX=$lane/prefix quiet wineserver -k || true
  pid=$(cat "$lane/xvfb.pid" 2>/dev/null || true)
  # Only while that process is still an Xvfb: the number may since have
  # gone to another program.
  if [ -n "$pid" ] && grep -qa '^Xvfb' "/proc/$pid/cmdline" 2>/dev/null; then
    kill "$pid" 2>/dev/null || true
  fi
  rm -f "$lane/xvfb.pid" "$lane/display"
}

stop_lanes() {
  local lane
  for lane in "$KDX_LANES"/*/; do stop_lane "$lane" & done
  wait
}

case "${1:-}" in
  start)
    count=${2:?usage: $0 start COUNT}
    stop_lanes  # what an interrupted run left
    prepare_template
    for id in $(seq 0 $((count - 1))); do start_lane "$id" & done
    failed=0
    for job in $(jobs -p); do wait "$job" || failed=1; done
    [ $failed -eq 0 ] || { stop_lanes; exit 1; }
    echo "$count lanes ready in $KDX_LANES"
    ;;
  stop)
    stop_lanes
    ;;
  *)
    echo "usage: $0 start COUNT | stop" >&2
    exit 2
    ;;
esac
