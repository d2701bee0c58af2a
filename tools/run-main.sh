#!/usr/bin/env bash
# Builds the tool and runs it under Wine against the simulated printer, which
# reports an old firmware version so that the update is there to try.
#
# With a display (DISPLAY set), the tool opens on it and you drive it.
# Without one, it runs under Xvfb inside Wine's virtual desktop (which draws
# the caption), runs the update through by itself and saves a screenshot of
# each state it passes in build/screenshots/.
#
# PRINTER_VERSION=0x2521 tools/run-main.sh shows a printer that is up to date.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
version=${PRINTER_VERSION:-0x2000}

"$root/tools/install-deps.sh"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release ${CMAKE_ARGS:-}
cmake --build "$build" -j "$(nproc)" --target kdx-update kdx-printer-sim kdx-dialog-driver

export WINEPREFIX=$build/wineprefix-main WINEARCH=win32 WINEDEBUG=-all
export WINEDLLOVERRIDES=mscoree,mshtml=

pids=()
cleanup() {
  wineserver -k 2>/dev/null || true
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
}
trap cleanup EXIT

headless=0
if [ -z "${DISPLAY:-}" ]; then
  headless=1
  for n in $(seq 150 200); do
    if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then export DISPLAY=":$n"; break; fi
  done
  Xvfb "$DISPLAY" -screen 0 640x480x24 -nolisten tcp >/dev/null 2>&1 &
  pids+=($!)
  for _ in $(seq 1 50); do [ -e "/tmp/.X11-unix/X${DISPLAY#:}" ] && break; sleep 0.1; done
fi

mkdir -p "$WINEPREFIX"
wineserver -p </dev/null >/dev/null 2>&1
wineboot -i </dev/null >/dev/null 2>&1 || true
reg() { wine reg add "$@" /f </dev/null >/dev/null 2>&1; }
# The proportional stand-in for the proportional MS UI Gothic.
reg 'HKCU\Software\Wine\Fonts\Replacements' /v 'MS UI Gothic' /t REG_SZ /d IPAPGothic
if [ $headless = 1 ]; then
  # Every program of this prefix opens in one virtual desktop, so the
  # watcher below sees the tool's window.
  reg 'HKCU\Software\Wine\Explorer' /v Desktop /t REG_SZ /d KDX
  reg 'HKCU\Software\Wine\Explorer\Desktops' /v KDX /t REG_SZ /d 640x480
fi

wine "$build/tools/printer-sim/kdx-printer-sim.exe" --version "$version" </dev/null &
pids+=($!)
sleep 1

if [ $headless = 0 ]; then
  wine "$build/kdx-update.exe"
  exit 0
fi

shots=$build/screenshots
rm -rf "$shots"; mkdir -p "$shots"
wine "$build/kdx-update.exe" </dev/null &
pids+=($!)

n=0
while read -r state; do
  state=${state%$'\r'}
  echo "state: $state"
  [ "$state" = closed ] && break
  sleep 0.4  # let the dialog paint what it has just taken on
  n=$((n + 1))
  import -window root "$shots/$(printf '%02d' $n)-$state.png"
done < <(wine "$build/kdx-dialog-driver.exe" --update --tool "$(winepath -w "$build/kdx-update.exe")")
echo "screenshots in $shots"
ls "$shots"
