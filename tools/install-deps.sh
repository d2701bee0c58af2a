#!/usr/bin/env bash
# Installs what building and testing the tool needs on a Debian machine.
# Does nothing when everything is already there.
set -euo pipefail

packages=(
  cmake make
  g++-mingw-w64-i686-posix
  binutils-mingw-w64-i686
  wine
  fonts-wine  # Wine's own fonts: Marlett draws the caption's buttons (else a letter "r")
  googletest
  rapidjson-dev  # the history's and /json's JSON lines, header-only
  llvm clang  # llvm-windres, the resource compiler, and its preprocessor
  xvfb xdotool x11-utils imagemagick
  fonts-ipafont-gothic
  python3
  osslsigncode openssl          # signing the release
  libengine-pkcs11-openssl      # ... with a key in a token, through PKCS#11
  python3-pefile softhsm2       # the release test's PE checksum reader and key token
)

# The tests run the program under 32-bit Wine where this machine runs 32-bit
# x86 programs, and a 64-bit build of it under 64-bit Wine where it cannot
# (tools/wine-arch.sh); the release is 32-bit either way.
here=$(cd "$(dirname "$0")" && pwd)
if [ "$("$here/wine-arch.sh")" = win32 ]; then
  packages+=(wine32:i386)
else
  packages+=(wine64 g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64)
fi

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi

if ! dpkg --print-foreign-architectures | grep -qx i386; then
  "${sudo_cmd[@]}" dpkg --add-architecture i386  # wine32 is an i386 package
fi

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [ "$status" = "install ok installed" ] || missing+=("$p")
done

# Where 32-bit programs cannot run, an installed 32-bit Wine would still be
# the one that Debian's `wine` starts, and fail.
unusable=()
if [ "$("$here/wine-arch.sh")" = win64 ] &&
   [ "$(dpkg-query -W -f='${Status}' wine32:i386 2>/dev/null || true)" = "install ok installed" ]; then
  unusable=(wine32:i386)
fi

if [ ${#missing[@]} -eq 0 ] && [ ${#unusable[@]} -eq 0 ]; then
  exit 0
fi
if [ ${#unusable[@]} -ne 0 ]; then
  echo "removing what this machine cannot run: ${unusable[*]}"
  "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get remove -y -q "${unusable[@]}"
fi
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -q
"${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
