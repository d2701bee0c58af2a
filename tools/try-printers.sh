#!/usr/bin/env bash
# Runs the tool once, with any switches, against simulated printers whose
# versions, models and faults are chosen on the command line; prints the
# tool's output, its whole exit code and what each printer received:
#
#   tools/try-printers.sh [--printer CHOICE]... [--keep-history] [--no-build] [-- SWITCH...]
#
#   tools/try-printers.sh --printer 0x2520 -- /check
#   tools/try-printers.sh --printer 0x2520 --printer 0x2521 --printer model=0x0600 -- /check /json
#   tools/try-printers.sh --printer version=0x2000,fault=b:500:wrong-byte -- /update
#
# CHOICE is a firmware version alone, or key=value pairs separated by commas:
# version, model, serial (SIM0001, SIM0002, ... by default, in the order
# given), after (the version the printer runs once power-cycled after a
# complete transfer; by default the old one, a flash that did not take;
# until its power cycle it reports its old version, as a real printer does),
# info, reply-delay (ms) and fault (silent, or COMMAND:STEP:KIND[:MS]; see
# "Faults" in tools/printer-sim/README.md); and the item power-cycle (see
# below). Without --printer no printer is attached.
#
# It builds what it needs first (--no-build: it is built already) and runs
# in a Wine prefix of its own, build/wineprefix-try (KDX_TRY_PREFIX names
# another), in which every run starts as on a PC where the tool never ran:
# the history and the PC's record of pending power cycles (its files, and
# its keys in the registry) are removed first, and every printer is plugged
# in anew, a new arrival. With --keep-history a run goes on from the run
# before, to rehearse what a second run does after an update: the history
# and the record stay, and so do the printers: a printer named again with
# the serial, model, version and after it was plugged in with is still
# attached, the same device with the same arrival date, running what it ran
# at the end of the run before (after a transfer, its old version), so that
# a second /update ends 7 and /update /force flashes it again; the item
# power-cycle power-cycles it before the run (a new arrival and, after a
# transfer, its after version):
#
#   tools/try-printers.sh --printer after=0x2521 -- /update                     # 0
#   tools/try-printers.sh --keep-history --printer after=0x2521 -- /update      # 7
#   tools/try-printers.sh --keep-history --printer after=0x2521 -- /update /force  # 0
#   tools/try-printers.sh --keep-history --printer after=0x2521,power-cycle -- /check  # 0
#
# A printer named otherwise is plugged in anew, one not named again is
# unplugged. Without a display it starts an Xvfb of its own; with one, a run
# without switches opens the dialog there.
#
# Exit status: 0 when the tool ran (its exit code is the line
# "try-printers: exit code N": wine itself would pass on only its low 8
# bits), otherwise not 0.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}

helper_args=()
tool_args=()
build_first=1
keep_history=0
while [ $# -gt 0 ]; do
  case $1 in
    --printer)
      [ $# -ge 2 ] || { echo "try-printers.sh: --printer needs a CHOICE" >&2; exit 2; }
      helper_args+=(--printer "$2"); shift 2 ;;
    --keep-history) keep_history=1; helper_args+=(--keep); shift ;;
    --no-build) build_first=0; shift ;;
    --) shift; tool_args=("$@"); break ;;
    *) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//' >&2; exit 2 ;;
  esac
done

if [ $build_first = 1 ]; then
  "$root/tools/install-deps.sh"
  # Quiet unless it fails: its messages would come between the runs' lines.
  mkdir -p "$build"
  if ! { cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release ${CMAKE_ARGS:-} &&
         cmake --build "$build" -j "$(nproc)" --target kdx-update kdx-try-printers; } \
       >"$build/try-printers-build.log" 2>&1; then
    cat "$build/try-printers-build.log" >&2
    echo "try-printers.sh: the build failed" >&2
    exit 1
  fi
fi
helper=$build/kdx-try-printers.exe
[ -x "$helper" ] || { echo "try-printers.sh: $helper is not built" >&2; exit 1; }

export WINEPREFIX=${KDX_TRY_PREFIX:-$build/wineprefix-try} WINEARCH=$("$root/tools/wine-arch.sh" "$build") WINEDEBUG=-all
export WINEDLLOVERRIDES=mscoree,mshtml=
own_prefix=0
[ -n "${KDX_TRY_PREFIX:-}" ] || own_prefix=1

pids=()
cleanup() {
  # The prefix's server and what it serves, when the prefix is this script's.
  if [ $own_prefix = 1 ]; then wineserver -k </dev/null >/dev/null 2>&1 || true; fi
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
}
trap cleanup EXIT

if [ -z "${DISPLAY:-}" ]; then
  if [ ${#tool_args[@]} -eq 0 ]; then
    echo "try-printers.sh: without switches the tool opens its dialog, which needs a display" >&2
    exit 2
  fi
  # The tool makes hidden windows (an update's shutdown block): an Xvfb
  # that nobody looks at is enough.
  for n in $(seq 150 200); do
    if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then export DISPLAY=":$n"; break; fi
  done
  Xvfb "$DISPLAY" -screen 0 640x480x24 -nolisten tcp >/dev/null 2>&1 &
  pids+=($!)
  for _ in $(seq 1 50); do [ -e "/tmp/.X11-unix/X${DISPLAY#:}" ] && break; sleep 0.1; done
fi

quiet() { "$@" </dev/null >/dev/null 2>&1; }
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "try-printers: making the Wine prefix $WINEPREFIX (once)"
  mkdir -p "$WINEPREFIX"
  quiet wineboot -i || true
  # The proportional stand-in for the proportional MS UI Gothic.
  quiet wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v 'MS UI Gothic' /t REG_SZ \
    /d IPAPGothic /f || true
fi
quiet wineserver -p || true
# Marlett for the caption's buttons of the dialog, as tools/run-main.sh
# does; a prefix that is not this script's is left as it is.
if [ $own_prefix = 1 ]; then
  cp -u /usr/share/wine/fonts/marlett.ttf "$WINEPREFIX/drive_c/windows/Fonts/"
fi

if [ $keep_history = 0 ]; then
  # The per-user history (LocalAppData) and the data folder (ProgramData);
  # the helper removes the record's registry keys and plugs in anew.
  for place in "$WINEPREFIX/drive_c/users" "$WINEPREFIX/drive_c/ProgramData"; do
    [ -d "$place" ] || continue
    find "$place" -maxdepth 4 -type d -name 'KDX-T36 Firmware Update' -prune \
      -exec rm -rf {} + 2>/dev/null || true
  done
fi

run=(wine "$helper" "${helper_args[@]}" -- "${tool_args[@]}")
if [ -n "${KDX_LANE_CPU:-}" ]; then run=(taskset -c "$KDX_LANE_CPU" "${run[@]}"); fi
if [ -n "${KDX_LANE:-}" ]; then
  # In a test lane: through a file, since Wine's services that the run
  # starts outlive it holding its output open (as tools/wine-run.sh says).
  log=$(mktemp)
  status=0
  "${run[@]}" >"$log" 2>&1 </dev/null || status=$?
  cat "$log"; rm -f "$log"
  exit $status
fi
"${run[@]}" </dev/null
