# detect.ps1: the detection of the printers' update (the second app, which
# depends on the program's app): installed where every attached KDX-T36
# runs the carried firmware, or has been updated and waits for its power
# cycle.
#
# Where it goes:
#   Intune, the Win32 app of the printers' update: Detection rules, Rules
#     format "Use a custom detection script", this file; Run script as
#     32-bit process on 64-bit clients No; Enforce script signature check
#     Yes (the release signs this file).
#   Configuration Manager, the printers' deployment type: Detection Method,
#     "Use a custom script to detect the presence of this deployment type",
#     Script type PowerShell, this file (opened, not pasted: pasting breaks
#     the signature).
#
# What it does: runs the installed program's /check /all /json and decides
# by its exit code. Both systems take the app as installed when the script
# ends with 0 and writes to standard output, and as not installed when it
# ends with 0 and writes nothing; any other end is a failed detection. So it
# always ends with 0, writes one line only where the app is installed, and
# nothing to standard error:
#   0     installed: every attached printer reads the carried firmware
#   7     installed: a printer was updated and waits for its power cycle
#         (the others are up to date); no install would change that
#   6     not installed: a printer needs the update, which the install runs
#   3, 4, 8, 64, 1618 and every other code: not installed; the install then
#         runs /update /all, whose own exit code the console shows as the
#         install's result (3 no printer attached, 4 another model, 8 a
#         printer that does not answer, 1618 another copy using the printer)
#   the program missing: not installed (the program's app is a dependency)
# Its worst time: 30 s for each attached printer that stays silent, plus
# up to 5 s while another copy holds the printer, plus the tool's start.
$programs = ${env:ProgramFiles(x86)}
if (-not $programs) { $programs = $env:ProgramFiles }  # 32-bit Windows
$tool = Join-Path $programs 'KDX-T36 Firmware Update\kdx-update.exe'
if (-not (Test-Path -LiteralPath $tool)) { exit 0 }

# The exit codes of /check /all that count as installed, and their words.
$installed = @{
    0 = 'up to date'
    7 = 'updated, waits for its power cycle'
}

try {
    # PowerShell waits for the tool's end when its output is captured.
    $lines = & $tool /check /all /json
    $code = $LASTEXITCODE
} catch {
    exit 0  # the program would not start: not installed
}
if (-not $installed.ContainsKey($code)) { exit 0 }

$printers = @()
foreach ($line in $lines) {
    try { $object = $line | ConvertFrom-Json -ErrorAction Stop } catch { continue }
    if ($object.event -eq 'printer' -and $object.answered) {
        $printers += '{0} firmware 0x{1:X4}' -f $object.serial, $object.version
    }
}
Write-Output ('KDX-T36 {0} (kdx-update /check /all: {1}): {2}' -f $installed[$code], $code, ($printers -join ', '))
exit 0
