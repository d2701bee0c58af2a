# requirement.ps1: the requirement of the printers' update, so that it
# applies only to a PC where a KDX-T36 is attached now.
#
# Where it goes:
#   Intune, the Win32 app of the printers' update (the second app, which
#     depends on the program's): Requirements, Add, Requirement type
#     Script, this file; Select output data type Integer, Operator Greater
#     than or equal to, Value 1; Run script as 32-bit process on 64-bit
#     clients No; Run this script using the logged on credentials No;
#     Enforce script signature check Yes (the release signs this file).
#   Configuration Manager: a global condition of the Script kind (data
#     type Integer, script type PowerShell, this file), which the printers'
#     deployment type requires to be greater than or equal to 1.
#
# What it writes: the number of KDX-T36 printers (device instance ids
# USB\VID_1F3C&PID_0D28\<serial>) that Windows has attached now, and only
# where there is at least one; nothing where there is none, so that the
# rule is not met and the app reads Not applicable there, not Failed. A
# printer switched off, or unplugged, is not attached; a printer that is
# attached but does not answer is (its update then fails with 8, which
# says so). It reads the device list alone: it runs no program and talks to
# no printer, and always ends with 0.
$attached = @(Get-PnpDevice -PresentOnly -ErrorAction SilentlyContinue |
    Where-Object { $_.InstanceId -like 'USB\VID_1F3C&PID_0D28\*' })
if ($attached.Count -gt 0) { Write-Output $attached.Count }
exit 0
