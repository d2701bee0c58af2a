#!/usr/bin/env bash
# Builds the tool and runs it under Wine against the simulated printer, which
# reports an old firmware version so that the update is there to try.
#
# With a display (DISPLAY set), the tool opens on it and you drive it.
# Without one, it runs under Xvfb inside Wine's virtual desktop (which draws
# the caption), runs the update through by itself and saves a screenshot of
# each state it passes in build/screenshots/: the tool starts before the
# printer is plugged in, and each screenshot is taken once the dialog shows
# its state and kept only if the dialog still shows it afterwards.
#
# PRINTER_VERSION=0x2521 tools/run-main.sh shows a printer that is up to date.
# DPI=144 tools/run-main.sh runs it at 144 DPI (Wine's LogPixels; default 96).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
version=${PRINTER_VERSION:-0x2000}
dpi=${DPI:-96}

"$root/tools/install-deps.sh"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release ${CMAKE_ARGS:-}
cmake --build "$build" -j "$(nproc)" --target kdx-update kdx-printer-sim kdx-dialog-driver

# The Wine architecture that this build's programs need (a 64-bit build where
# this machine cannot run 32-bit programs).
export WINEPREFIX=$build/wineprefix-main WINEARCH=$("$root/tools/wine-arch.sh" "$build") WINEDEBUG=-all
export WINEDLLOVERRIDES=mscoree,mshtml=
simulator=$build/tools/printer-sim/kdx-printer-sim.exe

pids=()
sim_pid=""
cleanup() {
  # Asked to stop, the simulator unplugs itself and leaves no device behind.
  if [ -n "$sim_pid" ]; then
    wine "$simulator" --quit </dev/null >/dev/null 2>&1 || true
    for _ in $(seq 1 50); do kill -0 "$sim_pid" 2>/dev/null || break; sleep 0.1; done
  fi
  wineserver -k 2>/dev/null || true
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
}
trap cleanup EXIT

plug_in_printer() {
  wine "$simulator" --version "$version" </dev/null &
  sim_pid=$!
  pids+=("$sim_pid")
}

# The screen grows with the DPI, so that the dialog fits at any of them.
width=$((640 * dpi / 96)) height=$((480 * dpi / 96))
headless=0
if [ -z "${DISPLAY:-}" ]; then
  headless=1
  for n in $(seq 150 200); do
    if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then export DISPLAY=":$n"; break; fi
  done
  Xvfb "$DISPLAY" -screen 0 "${width}x${height}x24" -nolisten tcp >/dev/null 2>&1 &
  pids+=($!)
  for _ in $(seq 1 50); do [ -e "/tmp/.X11-unix/X${DISPLAY#:}" ] && break; sleep 0.1; done
fi

# A prefix made for the other architecture cannot run this build's programs
# (Wine refuses it): it is made anew.
if [ -f "$WINEPREFIX/system.reg" ] && ! grep -qx "#arch=$WINEARCH" "$WINEPREFIX/system.reg"; then
  rm -rf "$WINEPREFIX"
fi
mkdir -p "$WINEPREFIX"
wineserver -p </dev/null >/dev/null 2>&1
wineboot -i </dev/null >/dev/null 2>&1 || true
# Marlett draws the caption's buttons (without it the close button is the
# letter "r"). Debian's Wine 8 does not look in fonts-wine's folder
# (/usr/share/wine/fonts), but it does in the prefix's Windows fonts folder.
cp -u /usr/share/wine/fonts/marlett.ttf "$WINEPREFIX/drive_c/windows/Fonts/"
reg() { wine reg add "$@" /f </dev/null >/dev/null 2>&1; }
# The proportional stand-in for the proportional MS UI Gothic.
reg 'HKCU\Software\Wine\Fonts\Replacements' /v 'MS UI Gothic' /t REG_SZ /d IPAPGothic
reg 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi"
if [ $headless = 1 ]; then
  # Every program of this prefix opens in one virtual desktop, so the
  # watcher below sees the tool's window.
  reg 'HKCU\Software\Wine\Explorer' /v Desktop /t REG_SZ /d KDX
  reg 'HKCU\Software\Wine\Explorer\Desktops' /v KDX /t REG_SZ /d "${width}x${height}"
fi
# Restarted, so that the settings above hold for every program from here on.
wineserver -k </dev/null >/dev/null 2>&1 || true
wineserver -p </dev/null >/dev/null 2>&1

if [ $headless = 0 ]; then
  plug_in_printer
  wine "$build/kdx-update.exe"
  exit 0
fi

shots=$build/screenshots
rm -rf "$shots"; mkdir -p "$shots"
wine "$build/kdx-update.exe" </dev/null &
pids+=($!)

# The watcher announces each state once the dialog has painted it, waits
# for the word that the screenshot is taken, and says whether the dialog
# still shows that state.
coproc DRIVER { exec wine "$build/kdx-dialog-driver.exe" --update --confirm \
                     --tool "$(winepath -w "$build/kdx-update.exe")" 2>&1; }
pids+=("$DRIVER_PID")
to_driver=${DRIVER[1]} from_driver=${DRIVER[0]}
n=0
while read -r -u "$from_driver" state; do
  state=${state%$'\r'}
  [ "$state" = closed ] && break
  shot="$shots/$(printf '%02d' $((n + 1)))-$state.png"
  import -window root "$shot"
  echo taken >&"$to_driver"
  read -r -u "$from_driver" verdict
  if [ "${verdict%$'\r'}" = held ]; then
    n=$((n + 1))
    echo "state: $state"
  else
    rm -f "$shot"
    echo "state: $state (gone before its screenshot was taken: none kept)"
  fi
  # The user plugs the printer in once the tool says that none is there.
  if [ "$state" = no-printer ] && [ -z "$sim_pid" ]; then plug_in_printer; fi
done
[ "${state:-}" = closed ] || { echo "the watcher stopped before the tool closed: $state" >&2; exit 1; }
echo "screenshots in $shots"
ls "$shots"
