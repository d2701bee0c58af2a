#pragma once
// The program's own folder, <Program Files (x86)>\KDX-T36 Firmware Update
// (engine/UpdateEvent.h InstalledProgramFolderPath), where only administrators
// and SYSTEM may write: /install puts the running program there as
// kdx-update.exe, /uninstall removes the folder. Acting there by name is
// safe for that reason alone; nothing here touches a folder that another
// account may write.
#include <windows.h>

#include "framework/CString.h"

extern const wchar_t INSTALLED_PROGRAM_NAME[];  // "kdx-update.exe"

struct ProgramPlacement {
    CString path;         // the installed program
    bool unchanged = false;  // the running program is that file itself: nothing copied
    CString movedAsideAs;  // the copy that was running there, moved aside; else empty
    DWORD error = 0;      // when PutProgramInPlace fails: why
};

// Copies `source` (the running program) into `folder` (made if missing, with
// Program Files' inherited rights) under a new name (CREATE_NEW), flushed,
// and then renames it over kdx-update.exe (MoveFileExW REPLACE_EXISTING |
// WRITE_THROUGH), so that the program there is at every moment the old one
// or the new one whole, never a torn file. Where the old one is running
// (Windows refuses to replace the file of a running program but lets it be
// renamed), it is first renamed aside (kdx-update.exe.running-replaced-
// <UTC time>) and scheduled for deletion at the next restart, and put back
// if the new one then cannot take its place. True when the program there is
// the new one; false leaves the earlier one in place (and no copy behind).
bool PutProgramInPlace(const wchar_t* source, const CString& folder, ProgramPlacement& placed);

enum ProgramRemoved {
    PROGRAM_REMOVED,            // the folder is gone
    PROGRAM_REMOVED_AT_REBOOT,  // a file in use was renamed aside; it and the folder go at the restart
    PROGRAM_ABSENT,             // there was no folder
};

// Deletes the files in `folder` and the folder. A file that cannot be
// deleted now (a copy that is running) is renamed aside in it
// (<name>.running-removed-<UTC time>), so that kdx-update.exe is gone at
// once, and it and the folder are scheduled for deletion at the next restart
// (MoveFileExW DELAY_UNTIL_REBOOT; a folder goes then only if it is empty,
// so an install made meanwhile stays). False, `error` set, when the folder
// stays.
bool RemoveProgramFolder(const CString& folder, ProgramRemoved& removed, DWORD& error);
