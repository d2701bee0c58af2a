# remediate.ps1: the remediation script of the Remediations script package
# whose detection script is remediation-detect.ps1: updates every attached
# printer that needs it, with the log in the program's data folder.
#
# Where it goes: Intune, Devices, Scripts and remediations, the package's
# Remediation script file, this file (the package's settings are
# remediation-detect.ps1's: run as System, signature check enforced).
#
# It writes one line, the exit code of /update /all and what it means, and
# ends with 0 where the update did what it can (0 updated: each updated
# printer now waits for its power cycle; 2 nothing needed it; 7 a printer
# waits for its power cycle), otherwise with 1, which Intune shows as a
# failed remediation with this line: 1 an update failed (the log says at
# which step), 8 a printer does not answer, 3 none attached, 4 another
# model, 64 the log could not be opened, 1618 another copy is using the
# printer, or the program is missing. Its time: each printer's update
# (the transfer at the printer's own speed and the 10 s rewrite wait), and
# 30 s for each answer of a printer that stays silent.
$programs = ${env:ProgramFiles(x86)}
if (-not $programs) { $programs = $env:ProgramFiles }  # 32-bit Windows
$tool = Join-Path $programs 'KDX-T36 Firmware Update\kdx-update.exe'
$log = Join-Path $env:ProgramData 'KDX-T36 Firmware Update\update.log'
if (-not (Test-Path -LiteralPath $tool)) {
    Write-Output "kdx-update.exe is not installed ($tool): install the program's app"
    exit 1
}

# Each exit code of /update /all: this script's exit code and the words.
$outcomes = @{
    0    = 0, 'updated: switch each updated printer off and on'
    2    = 0, 'nothing needed the update'
    7    = 0, 'a printer waits for its power cycle'
    1    = 1, 'an update failed: the log says at which step'
    3    = 1, 'no KDX-T36 attached'
    4    = 1, 'only printers of another model'
    8    = 1, 'a printer does not answer'
    64   = 1, 'the log could not be opened, or the program refused the command line'
    1618 = 1, 'another copy of the tool is using the printer'
}
$otherwise = 1, 'an exit code the tool does not give'

$update = Start-Process -FilePath $tool -ArgumentList '/update', '/all', '/log', "`"$log`"" `
    -Wait -PassThru -WindowStyle Hidden
$code = $update.ExitCode
$outcome = $otherwise
if ($outcomes.ContainsKey($code)) { $outcome = $outcomes[$code] }
Write-Output "kdx-update /update /all: $code, $($outcome[1]) (log: $log)"
exit $outcome[0]
