@echo off
rem install.cmd: installs the KDX-T36 firmware update tool on this PC (the
rem program alone; the printers are brought up to date by the second app).
rem Where it goes: the Intune Win32 app's install command (install behaviour
rem System); the Configuration Manager deployment type's installation program
rem (Install for system). It lies beside kdx-update.exe in the package.
rem
rem kdx-update.exe /install does every step itself, as SYSTEM: the program into
rem %ProgramFiles(x86)%\KDX-T36 Firmware Update, the data folder
rem %ProgramData%\KDX-T36 Firmware Update with its security given at creation
rem (whatever a user put under that name is set aside first), the record's
rem registry key and the event source. No /log: the log's one safe place is the
rem data folder, which this very run makes, and a log is never opened in a
rem folder that is not there yet; the lines go to the output, and the exit code
rem to the system's own log (Intune's IntuneManagementExtension.log, the
rem client's AppEnforce.log).
rem
rem Exit codes: 0 installed (also over an earlier install, and while a copy runs
rem from it); 20 not run as SYSTEM or an administrator (nothing touched);
rem 21 the program could not be put in place; 22 the data folder could not be
rem made or what was there set aside; 23 the record's key could not be made;
rem 24 the event source could not be registered; 64 bad command line. Every code
rem but 0 is a failure: list none of them as a success or a retry.
start "" /wait "%~dp0kdx-update.exe" /install
exit /b %ERRORLEVEL%
