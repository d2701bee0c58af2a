#!/usr/bin/env bash
# Builds the release of the tool from a firmware image:
#
#   tools/make-release.sh IMAGE [OUTDIR]
#
# writes OUTDIR/kdx-update.exe (OUTDIR defaults to release/ in the project)
# and OUTDIR/SHA256SUMS with the SHA-256 of the executable and of the image,
# and prints both. The executable is a stripped Release build with no time
# stamp and no path of this machine in it: the same sources and the same
# image give the same bytes in any build folder. Only the tool itself is
# built, in a build folder of its own (RELEASE_BUILD_DIR, default
# build-dist/ in the project).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
image_size=786432  # the printer's flash image; the configure step checks it too

fail() { echo "make-release: $*" >&2; exit 1; }

if [ $# -lt 1 ] || [ $# -gt 2 ] || [ -z "$1" ]; then
  echo "usage: tools/make-release.sh IMAGE [OUTDIR]" >&2
  fail "no firmware image given: a release carries the printer's firmware image ($image_size bytes)"
fi
[ -f "$1" ] || fail "firmware image $1 does not exist"
image=$(realpath "$1")
size=$(stat -c %s "$image")
[ "$size" -eq "$image_size" ] ||
  fail "firmware image $image has $size bytes; it must have exactly $image_size bytes"

out=$(realpath -m "${2:-$root/release}")
build=$(realpath -m "${RELEASE_BUILD_DIR:-$root/build-dist}")

"$root/tools/install-deps.sh"

# Anything that reads the clock reads the last commit's time instead.
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git -C "$root" log -1 --format=%ct 2>/dev/null || true)
fi
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-0}

# Configured afresh, so that nothing left in the cache changes the release.
rm -f "$build/CMakeCache.txt"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DKDX_RELEASE=ON \
      "-DFIRMWARE_IMAGE=$image"
cmake --build "$build" -j "$(nproc)" --target kdx-update

mkdir -p "$out"
cp "$build/kdx-update.exe" "$out/kdx-update.exe"
exe_sum=$(sha256sum "$out/kdx-update.exe" | cut -d' ' -f1)
image_sum=$(sha256sum "$image" | cut -d' ' -f1)
# The form that sha256sum -c reads; the image is named without its folder.
printf '%s  %s\n%s  %s\n' "$exe_sum" kdx-update.exe "$image_sum" "$(basename "$image")" \
  > "$out/SHA256SUMS"

echo "release in $out ($(stat -c %s "$out/kdx-update.exe") bytes):"
cat "$out/SHA256SUMS"
