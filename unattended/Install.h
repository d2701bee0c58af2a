#pragma once
// /install and /uninstall: the tool installs itself, so that nothing that
// decides who may write where is left to a script. Each runs only elevated
// or as SYSTEM (framework/Elevation.h); otherwise it says so and touches
// nothing. Neither talks to a printer or takes the printer lock.
//
// /install, step by step, stopping at the first that fails:
//   install program path=<installed program> [moved-aside=<the running one>] | [unchanged]
//       the running program copied into <Program Files (x86)>\KDX-T36
//       Firmware Update (unattended/InstallProgram.h)                       else 21
//   install data-folder set-aside was=file|link|folder new=<its new name>   (when one was there)
//   install data-folder made|kept path=<data folder>
//       %ProgramData%\KDX-T36 Firmware Update (unattended/InstallDataFolder.h) else 22
//   install record-key            the record's key (history/PowerCycleRecord.h) else 23
//   install event-source path=<installed program>                           else 24
// /uninstall, both steps whatever the first did, the data folder and the
// record's key never touched:
//   uninstall program removed|removed-at-reboot|absent path=<folder>        else 25
//   uninstall event-source removed                                          else 26
// A step that fails says "<action> <step> failed error=<Win32 error>".
// Not elevated: "<action> not-elevated", 20. Then "exit <code>"
// (unattended/ExitCodes.h). With /json each line is one object,
// {"event":"install","step":"program","path":"..."}, a word after the step
// as "result"; with /log the lines go to the log as well, after
// "start install|uninstall tool=<version>".
#include <windows.h>

#include "unattended/CommandLine.h"

// Runs `command` (ACTION_INSTALL or ACTION_UNINSTALL) and returns its exit
// code; `toolVersion` ("1.0.1.0") goes into the log.
DWORD RunInstall(const UnattendedCommand& command, const wchar_t* toolVersion);
