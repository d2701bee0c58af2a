@echo off
rem uninstall.cmd: removes the KDX-T36 firmware update tool from this PC: the
rem program's folder in %ProgramFiles(x86)% and the event source. The data
rem folder in %ProgramData% (the logs) and the record of printers that wait for
rem their power cycle stay, so that a program installed again does not flash
rem them again.
rem Where it goes: the Intune Win32 app's uninstall command; the Configuration
rem Manager deployment type's uninstall program. It runs the package's own
rem kdx-update.exe, beside it, so that the copy being removed need not remove
rem itself.
rem
rem Exit codes: 0 removed (also when nothing was there; a copy still running
rem there is renamed aside at once and deleted at the next restart); 20 not run
rem as SYSTEM or an administrator (nothing touched); 25 the program's folder
rem stays; 26 the event source's key stays; 64 bad command line.
start "" /wait "%~dp0kdx-update.exe" /uninstall
exit /b %ERRORLEVEL%
