#!/usr/bin/env bash
# Builds the release of the tool from a firmware image:
#
#   tools/make-release.sh IMAGE [OUTDIR]
#
# writes OUTDIR/kdx-update.exe (OUTDIR defaults to release/ in the project),
# beside it the deployment's scripts of deploy/ (the .cmd and .ps1 files),
# OUTDIR/SHA256SUMS, which lists them all, and OUTDIR/kdx-update.zip, which
# holds the program, the scripts and SHA256SUMS for an administrator to
# unpack on Windows; and prints the sums. The executable is built from a
# stripped Release build with no time stamp and no path of this machine in
# it: the same sources and the same image give the same unsigned bytes in
# any build folder. Only the tool itself is built, in a build folder of its
# own (RELEASE_BUILD_DIR, default build-dist/ in the project).
#
# With a key the executable and every .ps1 script are signed (Authenticode,
# SHA-256; a script's signature is the comment block at its end); the key
# comes from the environment, one of:
#   KDX_SIGN_PKCS12, KDX_SIGN_PASSWORD_FILE   a PKCS#12 file and a file that
#                                             holds its password
#   KDX_SIGN_PKCS11_MODULE, KDX_SIGN_PKCS11_KEY, KDX_SIGN_CERT
#                                             a PKCS#11 module, the key's
#                                             PKCS#11 URI or id, and the
#                                             certificate (PEM, first, then
#                                             its chain); KDX_SIGN_PASSWORD_FILE
#                                             may hold the token's PIN
# KDX_SIGN_TIMESTAMP_URL: an RFC 3161 time-stamp server, tried three times
#   (each try at most KDX_SIGN_TIMESTAMP_TIMEOUT seconds, default 60)
#   before the release fails.
# KDX_SIGN_URL: the web address that the signature names beside the
#   program's name.
# SHA256SUMS then lists the signed executable, the unsigned one that was
# signed (as kdx-update-unsigned.exe, which remove-signature gives back) and
# the image. Taking a script's signature off gives back the bytes of deploy/.
# The archive's entries have fixed times (the last commit's) and a fixed
# order, so that the same sources give the same archive. Without a key the
# release is unsigned and the last line says so. A release that fails
# leaves none of these files in OUTDIR.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
image_size=786432  # the printer's flash image; the configure step checks it too
program_name="KDX-T36 Firmware Update Tool"
timestamp_tries=3
timestamp_pause=3  # seconds between two tries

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
archive=kdx-update.zip

# The deployment's scripts, in the order of their names (C collation).
mapfile -t scripts < <(cd "$root/deploy" && LC_ALL=C ls -1 -- *.cmd *.ps1 | LC_ALL=C sort)
[ ${#scripts[@]} -gt 0 ] || fail "no scripts in $root/deploy"

# What an earlier release left in OUTDIR goes first, so that a release that
# fails leaves nothing to be taken for its result.
rm -f "$out/kdx-update.exe" "$out/SHA256SUMS" "$out/$archive"
for name in "${scripts[@]}"; do rm -f "$out/$name"; done

# Which key, if any: decided and checked before the long build.
signing=none
if [ -n "${KDX_SIGN_PKCS12:-}" ] && [ -n "${KDX_SIGN_PKCS11_MODULE:-}" ]; then
  fail "both KDX_SIGN_PKCS12 and KDX_SIGN_PKCS11_MODULE are set: sign with one key"
elif [ -n "${KDX_SIGN_PKCS12:-}" ]; then
  signing=pkcs12
  [ -n "${KDX_SIGN_PASSWORD_FILE:-}" ] ||
    fail "KDX_SIGN_PKCS12 is set but KDX_SIGN_PASSWORD_FILE, the file with its password, is not"
  [ -f "$KDX_SIGN_PKCS12" ] || fail "the PKCS#12 file $KDX_SIGN_PKCS12 does not exist"
  [ -f "$KDX_SIGN_PASSWORD_FILE" ] || fail "the password file $KDX_SIGN_PASSWORD_FILE does not exist"
elif [ -n "${KDX_SIGN_PKCS11_MODULE:-}" ]; then
  signing=pkcs11
  [ -n "${KDX_SIGN_PKCS11_KEY:-}" ] && [ -n "${KDX_SIGN_CERT:-}" ] ||
    fail "KDX_SIGN_PKCS11_MODULE is set but not both KDX_SIGN_PKCS11_KEY and KDX_SIGN_CERT"
  [ -f "$KDX_SIGN_PKCS11_MODULE" ] || fail "the PKCS#11 module $KDX_SIGN_PKCS11_MODULE does not exist"
  [ -f "$KDX_SIGN_CERT" ] || fail "the certificate $KDX_SIGN_CERT does not exist"
elif [ -n "${KDX_SIGN_TIMESTAMP_URL:-}" ]; then
  fail "KDX_SIGN_TIMESTAMP_URL is set but no key: set KDX_SIGN_PKCS12 or KDX_SIGN_PKCS11_MODULE"
fi

"$root/tools/install-deps.sh"

# Everything made along the way, the certificate read from the key
# included, stays in a private folder that goes on every path.
work=$(mktemp -d)
trap 'rm -rf "$work" "$out"/.*.part' EXIT

if [ $signing = pkcs12 ]; then
  # Loading the file checks its password; OpenSSL 3 reads the older
  # encryptions only with -legacy.
  read_pkcs12() {
    openssl pkcs12 -in "$KDX_SIGN_PKCS12" -passin "file:$KDX_SIGN_PASSWORD_FILE" \
        -nokeys -clcerts -out "$work/cert.pem" "$@" 2>"$work/openssl.log"
  }
  if ! read_pkcs12 && ! read_pkcs12 -legacy; then
    if grep -q "invalid password" "$work/openssl.log"; then
      fail "the password in $KDX_SIGN_PASSWORD_FILE does not open the key $KDX_SIGN_PKCS12"
    fi
    fail "cannot load the key $KDX_SIGN_PKCS12 as a PKCS#12 file: $(head -2 "$work/openssl.log")"
  fi
  certificate=$work/cert.pem
elif [ $signing = pkcs11 ]; then
  certificate=$KDX_SIGN_CERT
fi
if [ $signing != none ]; then
  usage=$(openssl x509 -in "$certificate" -noout -ext extendedKeyUsage 2>&1) ||
    fail "cannot read the certificate of the key: $usage"
  usage=$(sed -n 's/^ *//; 2p' <<<"$usage")  # below its heading
  grep -q "Code Signing" <<<"$usage" ||
    fail "the certificate of the key is not for code signing (its extended key usage: ${usage:-none})"
  signer=$(openssl x509 -in "$certificate" -noout -subject -nameopt oneline)
  signer=${signer#subject=}
fi

# Anything that reads the clock reads the last commit's time instead.
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git -C "$root" log -1 --format=%ct 2>/dev/null || true)
fi
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-0}

# Configured afresh, so that nothing left in the cache changes the release.
rm -f "$build/CMakeCache.txt"
# Users get the 32-bit program, whatever this machine runs its tests as.
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DKDX_RELEASE=ON -DKDX_ARCH=i686 \
      "-DFIRMWARE_IMAGE=$image"
cmake --build "$build" -j "$(nproc)" --target kdx-update

# Padded and checksummed as signing leaves a file, so that removing the
# signature gives back exactly these bytes.
unsigned=$work/kdx-update-unsigned.exe
cp "$build/kdx-update.exe" "$unsigned"
python3 "$root/tools/pad-and-checksum-pe.py" "$unsigned"

osslsign() {
  local log=$work/osslsigncode.log
  "$@" >"$log" 2>&1 && return 0
  cat "$log" >&2
  return 1
}

# time_stamp SIGNED STAMPED WHAT: SIGNED with the time stamp of
# KDX_SIGN_TIMESTAMP_URL added, as STAMPED. A signature without a time stamp
# is valid only while the certificate is; the server may be busy for a
# moment, so it gets a few tries.
time_stamp() {
  local limit=${KDX_SIGN_TIMESTAMP_TIMEOUT:-60} try
  for try in $(seq 1 $timestamp_tries); do
    rm -f "$2"
    if osslsign timeout --kill-after=5 "$limit" osslsigncode add -h sha256 \
           -ts "$KDX_SIGN_TIMESTAMP_URL" -in "$1" -out "$2"; then
      return 0
    fi
    echo "make-release: time-stamp try $try of $timestamp_tries for $3 at $KDX_SIGN_TIMESTAMP_URL failed" >&2
    if [ "$try" -lt $timestamp_tries ]; then sleep $timestamp_pause; fi
  done
  fail "the time-stamp server $KDX_SIGN_TIMESTAMP_URL did not answer with a time stamp" \
       "for $3 in $timestamp_tries tries"
}

result=$unsigned
if [ $signing != none ]; then
  key_options=()
  if [ $signing = pkcs12 ]; then
    key_options=(-pkcs12 "$KDX_SIGN_PKCS12" -readpass "$KDX_SIGN_PASSWORD_FILE")
  else
    key_options=(-pkcs11module "$KDX_SIGN_PKCS11_MODULE" -key "$KDX_SIGN_PKCS11_KEY"
                 -certs "$KDX_SIGN_CERT")
    if [ -n "${KDX_SIGN_PASSWORD_FILE:-}" ]; then
      key_options+=(-readpass "$KDX_SIGN_PASSWORD_FILE")
    fi
  fi
  description=(-n "$program_name")
  if [ -n "${KDX_SIGN_URL:-}" ]; then description+=(-i "$KDX_SIGN_URL"); fi
  osslsign osslsigncode sign "${key_options[@]}" -h sha256 "${description[@]}" \
      -in "$unsigned" -out "$work/signed.exe" ||
    fail "signing with the key failed (osslsigncode's words above)"
  result=$work/signed.exe

  if [ -n "${KDX_SIGN_TIMESTAMP_URL:-}" ]; then
    time_stamp "$result" "$work/stamped.exe" "the executable"
    result=$work/stamped.exe
  fi

  # The promise made to anyone who checks the download.
  osslsign osslsigncode remove-signature -in "$result" -out "$work/check.exe" ||
    fail "cannot remove the signature again"
  cmp -s "$work/check.exe" "$unsigned" ||
    fail "removing the signature does not give back the unsigned executable"
fi

# The scripts as they go out: each .ps1 signed (and time-stamped) with the
# same key, the .cmd files as they are (cmd.exe checks no signature).
mkdir -p "$work/scripts"
for name in "${scripts[@]}"; do
  source_script=$root/deploy/$name
  released=$work/scripts/$name
  if [ $signing = none ] || [ "${name##*.}" != ps1 ]; then
    cp "$source_script" "$released"
    continue
  fi
  osslsign osslsigncode sign "${key_options[@]}" -h sha256 "${description[@]}" \
      -in "$source_script" -out "$work/signed-$name" ||
    fail "signing $name with the key failed (osslsigncode's words above)"
  if [ -n "${KDX_SIGN_TIMESTAMP_URL:-}" ]; then
    time_stamp "$work/signed-$name" "$work/stamped-$name" "$name"
    mv -f "$work/stamped-$name" "$released"
  else
    mv -f "$work/signed-$name" "$released"
  fi
  osslsign osslsigncode remove-signature -in "$released" -out "$work/check-$name" ||
    fail "cannot remove the signature of $name again"
  cmp -s "$work/check-$name" "$source_script" ||
    fail "removing the signature of $name does not give back deploy/$name"
done

# Into OUTDIR under a name of its own first, so that OUTDIR never holds a
# half-written file of the release.
mkdir -p "$out"
put() {  # put FILE NAME: FILE into OUTDIR as NAME
  cp "$1" "$out/.$2.part"
  mv -f "$out/.$2.part" "$out/$2"
}
put "$result" kdx-update.exe
for name in "${scripts[@]}"; do put "$work/scripts/$name" "$name"; done

sum() { sha256sum "$1" | cut -d' ' -f1; }
# The form that sha256sum -c reads; the image is named without its folder.
{
  printf '%s  %s\n' "$(sum "$out/kdx-update.exe")" kdx-update.exe
  if [ $signing != none ]; then
    printf '%s  %s\n' "$(sum "$unsigned")" kdx-update-unsigned.exe
  fi
  for name in "${scripts[@]}"; do printf '%s  %s\n' "$(sum "$out/$name")" "$name"; done
  printf '%s  %s\n' "$(sum "$image")" "$(basename "$image")"
} >"$work/SHA256SUMS"
put "$work/SHA256SUMS" SHA256SUMS

# The archive an administrator unpacks on Windows: the program, the scripts
# and SHA256SUMS, in that order, each entry dated at the last commit's time
# (UTC, in the two-second steps that zip keeps) with no owner or mode of
# this machine, so that the same sources give the same bytes.
python3 - "$work/$archive" "$SOURCE_DATE_EPOCH" "$out" kdx-update.exe "${scripts[@]}" SHA256SUMS <<'PY'
import sys, time, zipfile
archive, epoch, folder, names = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4:]
stamp = time.gmtime(max(epoch, 315532800))[:6]  # zip has no time before 1980
with zipfile.ZipFile(archive, "w") as zipped:
    for name in names:
        entry = zipfile.ZipInfo(name, date_time=stamp)
        entry.create_system = 0  # MS-DOS: no Unix mode or owner
        entry.external_attr = 0x20  # FILE_ATTRIBUTE_ARCHIVE, as Windows writes files
        entry.compress_type = zipfile.ZIP_DEFLATED
        with open(f"{folder}/{name}", "rb") as data:
            zipped.writestr(entry, data.read(), compresslevel=9)
PY
put "$work/$archive" "$archive"

echo "release in $out ($(stat -c %s "$out/kdx-update.exe") bytes):"
cat "$out/SHA256SUMS"
printf '%s  %s\n' "$(sum "$out/$archive")" "$archive"
if [ $signing = none ]; then
  echo "make-release: UNSIGNED release: no key set (KDX_SIGN_PKCS12 or KDX_SIGN_PKCS11_MODULE)"
elif [ -n "${KDX_SIGN_TIMESTAMP_URL:-}" ]; then
  echo "make-release: signed by $signer, time-stamped by $KDX_SIGN_TIMESTAMP_URL"
else
  echo "make-release: signed by $signer, without a time stamp (valid only while the certificate is)"
fi
