@echo off
rem update-printers.cmd: the install command of the printers' update, the
rem second app, which depends on the program's app (install.cmd): updates
rem every attached KDX-T36 that needs it with the installed program, its
rem log in the program's data folder, and ends with the program's exit code.
rem
rem Where it goes:
rem   Intune, the Win32 app of the printers' update (this file alone in its
rem     package folder): Install command update-printers.cmd, Install
rem     behavior System; Uninstall command cmd.exe /c exit 0 (a printer's
rem     firmware is not taken back; the program's app removes the program);
rem     Return codes 2 and 7 Success, 8 Retry (0 Success and 1618 Retry are
rem     listed already). Requirement requirement.ps1, detection detect.ps1,
rem     Dependencies the program's app (Automatically install Yes).
rem   Configuration Manager, the printers' deployment type (Script
rem     Installer): Installation program update-printers.cmd, no uninstall
rem     program; Return codes 2 and 7 Success, 8 Fast Retry (1618 is Fast
rem     Retry already); Requirements the global condition of
rem     requirement.ps1; Detection Method detect.ps1; Dependencies the
rem     program's deployment type.
rem
rem Its exit codes: those of kdx-update /update /all (0 updated: each updated
rem printer waits for its power cycle; 2 nothing needed it; 7 a printer waits
rem for its power cycle; 1 an update failed; 3 no printer attached, also
rem after the wait below; 4 another model; 8 a printer does not answer; 64
rem the log could not be opened; 1618 another copy is using the printer),
rem and 30: the program is not installed (its app has not run here).
rem
rem A printer switched off when the install comes: /wait 900 waits up to
rem 15 minutes for one to be switched on and answer, then updates; the
rem install's time limit must hold that, and each printer's update (the
rem transfer at the printer's own speed and the 10 s rewrite wait), and 30 s
rem for each answer of a printer that stays silent.
setlocal
set "programs=%ProgramFiles(x86)%"
if not defined ProgramFiles(x86) set "programs=%ProgramFiles%"
set "tool=%programs%\KDX-T36 Firmware Update\kdx-update.exe"
set "log=%ProgramData%\KDX-T36 Firmware Update\update.log"
if not exist "%tool%" exit /b 30
start "" /wait "%tool%" /update /all /wait 900 /log "%log%"
exit /b %ERRORLEVEL%
