#!/usr/bin/env bash
# tools/try-printers.sh as the README gives it, run in a test lane (its
# prefix the lane's), in one of four parts, each a ctest entry of its own
# (an update takes some 15 s, the transfer and the rewrite wait, so no part
# has more than one):
#
#   switches: the printers that the command line names are there, with
#     their versions, models and faults; the tool's output comes through;
#     its exit code is read whole (1618 too, which wine would cut to 82);
#     and each printer says what it received.
#   pending: after an /update, a second one with --keep-history finds the
#     same printer, not a new arrival: it ends 7 with only queries sent.
#   force: after an /update, /update /force with --keep-history flashes the
#     printer that waits for its power cycle again.
#   power-cycle: after an /update, the power-cycle choice brings its
#     after=0x2521 (a /check ends 0), and the record's registry keys, both
#     of them, stay with --keep-history and go without it.
#
#   tests/tools/check-try-printers.sh BUILD_DIR [switches|pending|force|power-cycle]
set -u
root=$(cd "$(dirname "$0")/../.." && pwd)
export BUILD_DIR=$1 KDX_TRY_PREFIX=$WINEPREFIX
part=${2:-switches}
failures=0

# Runs the script with the arguments after the first, and expects each line
# of the first (a newline-separated list) in its output, as a whole line.
expect() {
  local wanted=$1; shift
  local output began=$SECONDS
  output=$("$root/tools/try-printers.sh" --no-build "$@" 2>&1)
  local status=$?
  if [ $status -ne 0 ]; then
    echo "FAILED (status $status): try-printers.sh $*"; echo "$output"
    failures=$((failures + 1)); return
  fi
  while IFS= read -r line; do
    if ! grep -qxF -- "$line" <<<"$output"; then
      echo "FAILED: try-printers.sh $*"; echo "  no line: $line"; echo "$output" | sed 's/^/  | /'
      failures=$((failures + 1)); return
    fi
  done <<<"$wanted"
  echo "ok ($((SECONDS - began)) s): try-printers.sh $*"
}

switches() {
expect "try-printers: plugged in SIM0001: model 0x0580, firmware 0x2520, the same after a transfer and its power cycle
printer model=0x0580 version=0x2520 path=\\\\?\\usb#vid_1f3c&pid_0d28#sim0001#{a5dcbf10-6530-11d2-901f-00c04fb951ed}
update-needed 1103 carried=0x2521
try-printers: exit code 6
try-printers: SIM0001 received commands Iv" \
  --printer 0x2520 -- /check

expect "try-printers: plugged in SIM0001: model 0x0580, firmware 0x2521, the same after a transfer and its power cycle
try-printers: plugged in SIM0007: model 0x0600, firmware 0x2520, the same after a transfer and its power cycle
{\"event\":\"exit\",\"code\":5}
try-printers: exit code 5
try-printers: SIM0001 received nothing
try-printers: SIM0007 received nothing" \
  --printer 0x2521 --printer model=0x0600,serial=SIM0007 -- /check /json

expect "failed 1107 step=block block=3 acknowledged=2 text=\"ESC b Return Code Error\"
try-printers: exit code 1
try-printers: SIM0001 received commands IvIvib, 3 blocks" \
  --printer version=0x2000,fault=b:3:wrong-byte -- /update

# Another copy in this session (the dialog) holds the instance mark.
wine "$BUILD_DIR/kdx-update.exe" </dev/null >/dev/null 2>&1 &
dialog=$!
deadline=$((SECONDS + 20))  # until the dialog has taken it
while :; do
  output=$("$root/tools/try-printers.sh" --no-build -- /check 2>&1)
  grep -qxF "another-copy-running" <<<"$output" && break
  [ $SECONDS -lt $deadline ] || break
  sleep 0.2
done
# Killing wine's launcher leaves the dialog running in the lane: the lane's
# server goes with everything it serves, so the next test finds no copy.
kill "$dialog" 2>/dev/null; wait "$dialog" 2>/dev/null
wineserver -k </dev/null >/dev/null 2>&1; wineserver -w </dev/null >/dev/null 2>&1
if grep -qxF "try-printers: exit code 1618" <<<"$output"; then
  echo "ok: the exit code 1618 read whole"
else
  echo "FAILED: no whole 1618 beside the dialog"; echo "$output" | sed 's/^/  | /'
  failures=$((failures + 1))
fi
}

# The runs below leave their printer attached; a run without printers
# unplugs it, so that the lane's next test finds no device of this one.
unplug_all() { "$root/tools/try-printers.sh" --no-build -- /check >/dev/null 2>&1; }

UPDATED="try-printers: exit code 0
try-printers: SIM0001 received commands IvIvib, 12288 blocks, the whole image
try-printers: SIM0001 stays attached: firmware 0x2520, flashed: 0x2521 once power-cycled"
ATTACHED="try-printers: still attached SIM0001: model 0x0580, firmware 0x2520, 0x2521 once power-cycled after a transfer"

# Each part below begins with an update, after which the printer waits for
# its power cycle.
pending() {
  trap unplug_all EXIT
  expect "$UPDATED" --printer after=0x2521 -- /update
  expect "$ATTACHED
power-cycle-pending 1105
try-printers: exit code 7
try-printers: SIM0001 received commands Iv" \
    --keep-history --printer after=0x2521 -- /update
}

# "forced": the printer was still waiting, and was flashed all the same.
force() {
  trap unplug_all EXIT
  expect "$UPDATED" --printer after=0x2521 -- /update
  expect "$ATTACHED
updating 1104 carried=0x2521 forced
$UPDATED" \
    --keep-history --printer after=0x2521 -- /update /force
}

# Whether what the test put into the record's key under HIVE (HKLM in the
# 32-bit view, HKCU) is there; `wine reg` ends 0 when it is. The key itself
# may be there anew: the tool run as an administrator (as every program
# under Wine) makes an empty one at its reading.
RECORD_KEY='SOFTWARE\KDX-T36 Firmware Update\Power cycles'
record_key() { wine reg query "$1\\$RECORD_KEY\\SIM0009" /reg:32 </dev/null >/dev/null 2>&1; }
expect_record_keys() {
  local wanted=$1 hive present
  for hive in HKLM HKCU; do
    if record_key "$hive"; then present=yes; else present=no; fi
    if [ "$present" = "$wanted" ]; then
      echo "ok: the record's entry under $hive there: $wanted ($2)"
    else
      echo "FAILED: the record's entry under $hive there: $present, not $wanted ($2)"
      failures=$((failures + 1))
    fi
  done
}

power_cycle() {
  trap unplug_all EXIT
  expect "$UPDATED" --printer after=0x2521 -- /update
  # As the record kept in the registry holds a printer's entry.
  for hive in HKLM HKCU; do
    wine reg add "$hive\\$RECORD_KEY\\SIM0009" /v Carried /t REG_DWORD /d 9505 /reg:32 /f \
      </dev/null >/dev/null 2>&1
  done
  expect "try-printers: power-cycled SIM0001: model 0x0580, firmware 0x2521, 0x2521 once power-cycled after a transfer
printer model=0x0580 version=0x2521 path=\\\\?\\usb#vid_1f3c&pid_0d28#sim0001#{a5dcbf10-6530-11d2-901f-00c04fb951ed}
up-to-date 1106
try-printers: exit code 0
try-printers: SIM0001 stays attached: firmware 0x2521" \
    --keep-history --printer after=0x2521,power-cycle -- /check
  expect_record_keys yes "kept with --keep-history"
  trap - EXIT
  unplug_all
  expect_record_keys no "removed without it"
}

case $part in
  switches) switches ;;
  pending) pending ;;
  force) force ;;
  power-cycle) power_cycle ;;
  *) echo "check-try-printers.sh: no part $part" >&2; exit 2 ;;
esac
exit $((failures > 0))
