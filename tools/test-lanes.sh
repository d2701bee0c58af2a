#!/usr/bin/env bash
# Starts or stops the Wine server of the test prefix named by WINEPREFIX,
# preparing the prefix on first use.
set -euo pipefail
: "${WINEPREFIX:?WINEPREFIX must name the test prefix}"
export WINEARCH=${WINEARCH:-win32} WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}

case "${1:-}" in
  start)
    mkdir -p "$WINEPREFIX"
    # The server and the services that wineboot starts outlive this script;
    # they must not hold the caller's output open (ctest waits for it).
    wineserver -p </dev/null >/dev/null 2>&1 || true  # one may be running already
    wineboot -i </dev/null >/dev/null 2>&1 || true
    reg() { wine reg add "$@" /f </dev/null >/dev/null 2>&1 || true; }
    # Japanese dialog texts need a font that has the glyphs. MS UI Gothic is
    # proportional, as IPAPGothic is (IPAGothic has a fixed pitch).
    reg 'HKCU\Software\Wine\Fonts\Replacements' /v 'MS UI Gothic' /t REG_SZ /d IPAPGothic
    # Windows open inside Wine's own virtual desktop: without a window
    # manager on the display, Wine waits about 2 s whenever a window is
    # hidden or destroyed.
    reg 'HKCU\Software\Wine\Explorer' /v Desktop /t REG_SZ /d Default
    reg 'HKCU\Software\Wine\Explorer\Desktops' /v Default /t REG_SZ /d 1024x768
    # Restarted, so that the desktop comes up with the settings above.
    wineserver -k </dev/null >/dev/null 2>&1 || true
    wineserver -p </dev/null >/dev/null 2>&1
    wineboot </dev/null >/dev/null 2>&1 || true
    ;;
  stop)
    wineserver -k || true
    ;;
  *)
    echo "usage: $0 start|stop" >&2
    exit 2
    ;;
esac
