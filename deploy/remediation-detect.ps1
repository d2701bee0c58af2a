# remediation-detect.ps1: the detection script of the Remediations script
# package that keeps the printers up to date where the program is installed
# (remediate.ps1 is its remediation script).
#
# Where it goes:
#   Intune, Devices, Scripts and remediations, Create script package:
#     Detection script file, this file; Run this script using the logged-on
#     credentials No; Enforce script signature check Yes (the release signs
#     this file); Run script in 64-bit PowerShell No.
#   Configuration Manager: Software Library, Scripts, Create Script (Import
#     this file), run on a collection; Monitoring, Script Status shows each
#     PC's line.
#
# Intune runs the remediation only where this script ends with 1, and any
# other end reads "Without issues"; what it writes is each PC's
# Pre-remediation (and Post-remediation) detection output, of which Intune
# keeps 2,048 characters. So it writes one line every time, beginning with
# the exit code of /check /all and what it means, then each printer's
# serial, firmware and own code. By the exit code of /check /all:
#   6     ends with 1: a printer needs the update; the remediation updates it
#   8     ends with 1: a printer does not answer; the remediation tries it
#         again, and fails (red, with its line) if it still does not answer
#   64    ends with 1: the installed program refused the command line (one
#         older than these scripts); the remediation fails the same way
#   other ends with 1: an exit code that the tool does not give (it was
#         killed, or would not start); the remediation says what it finds
#   the program missing: ends with 1; the remediation fails and says so
#   0     ends with 0: every printer is up to date
#   7     ends with 0: updated, waits for its power cycle; only switching the
#         printer off and on makes the new firmware run, no script can
#   3     ends with 0: no KDX-T36 attached (switched off, or unplugged), the
#         line says so: nothing was checked, the next run checks again
#   4     ends with 0: only printers of another model, which the tool leaves
#         alone; the line says so
#   1618  ends with 0: another copy of the tool was using the printer (an
#         update, a dialog); the line says not checked, the next run checks
# Its worst time: 30 s for each attached printer that stays silent, plus
# up to 5 s while another copy holds the printer, plus the tool's start.
$programs = ${env:ProgramFiles(x86)}
if (-not $programs) { $programs = $env:ProgramFiles }  # 32-bit Windows
$tool = Join-Path $programs 'KDX-T36 Firmware Update\kdx-update.exe'
if (-not (Test-Path -LiteralPath $tool)) {
    Write-Output "kdx-update.exe is not installed ($tool): install the program's app"
    exit 1
}

# Each exit code of /check /all: this script's own exit code (1 runs the
# remediation, 0 is "without issues") and the words for the console.
$verdicts = @{
    0    = 0, 'up to date'
    6    = 1, 'update needed: the remediation updates it'
    7    = 0, 'updated, waits for its power cycle: switch the printer off and on'
    3    = 0, 'no KDX-T36 attached (switched off or unplugged): nothing checked'
    4    = 0, 'only printers of another model: nothing to update'
    8    = 1, 'a printer does not answer: the remediation tries it again'
    64   = 1, 'the installed program refused the command line: install the program of this release'
    1618 = 0, 'another copy of the tool was using the printer: not checked this time'
}
$otherwise = 1, 'an exit code the tool does not give: the remediation looks again'

try {
    # PowerShell waits for the tool's end when its output is captured.
    $lines = & $tool /check /all /json
    $code = $LASTEXITCODE
} catch {
    Write-Output "kdx-update.exe would not start: $($_.Exception.Message)"
    exit 1
}
$verdict = $otherwise
if ($verdicts.ContainsKey($code)) { $verdict = $verdicts[$code] }

$found = "kdx-update /check /all: $code, $($verdict[1])"
foreach ($line in $lines) {
    try { $object = $line | ConvertFrom-Json -ErrorAction Stop } catch { continue }
    if ($object.event -eq 'printer') {
        if ($object.answered) { $found += '; {0} firmware 0x{1:X4}' -f $object.serial, $object.version }
        else { $found += '; {0} not answering ({1})' -f $object.serial, $object.text }
    } elseif ($object.event -eq 'result') {
        $found += ' ({0})' -f $object.code
    }
}
if ($found.Length -gt 2048) { $found = $found.Substring(0, 2045) + '...' }
Write-Output $found
exit $verdict[0]
