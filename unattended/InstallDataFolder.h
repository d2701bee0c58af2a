#pragma once
// The tool's data folder, %ProgramData%\KDX-T36 Firmware Update, as /install
// makes it: only SYSTEM and administrators may write in it, so that what a
// run as SYSTEM later opens there (a log of /log) cannot have been put there
// by another account.
//
// ProgramData lets every user add folders, so a user may have made a folder,
// a file or a link under that name first. What is there is kept only if it
// is a real folder (no reparse point) owned by SYSTEM or Administrators
// whose DACL is exactly DATA_FOLDER_SDDL's, as read through a handle opened
// on the name itself without following a link; anything else is renamed
// aside through that same handle, so that a swap between the look and the
// rename cannot make it rename something else, and the folder is made anew
// with its security given at creation, so that there is no moment at which
// it exists with ProgramData's inherited rights.
#include <windows.h>

#include "framework/CString.h"

// Owner Administrators; SYSTEM and Administrators full control, Users read
// and execute, each inherited by what is made in it; protected: nothing of
// ProgramData's "Users may add files and folders" is inherited.
extern const wchar_t DATA_FOLDER_SDDL[];

// %ProgramData%\KDX-T36 Firmware Update (FOLDERID_ProgramData), without a
// backslash at its end; empty when the known folder cannot be had.
CString DataFolderPath();

// What was under the data folder's name before it was made anew.
enum DataFolderFound {
    DATA_FOLDER_NOTHING,         // nothing: made
    DATA_FOLDER_OURS,            // a folder as /install makes it: kept
    DATA_FOLDER_FILE,            // a file: set aside
    DATA_FOLDER_LINK,            // a reparse point (junction, symbolic link, mount point)
    DATA_FOLDER_FOREIGN_FOLDER,  // a folder of another owner or another DACL
};

struct DataFolderResult {
    DataFolderFound found = DATA_FOLDER_NOTHING;
    CString setAsideAs;  // the new name of what was set aside; else empty
    DWORD error = 0;     // when PrepareDataFolder fails: why
};

// Makes the folder at `path` (DataFolderPath() for the tool), or keeps it
// when it is ours, as above, without the copy of the program that earlier
// installs kept in it. True when `path` is our folder afterwards.
// Something set aside stays set aside also when the folder cannot be made.
// A user who makes the name anew between the rename and the creation only
// makes the creation fail; the look is then taken again, a few times. A
// handle that followed a link although asked not to (the name says reparse
// point, the handle does not: Wine does so for a host's symbolic link) is
// not acted through: false, ERROR_CANT_ACCESS_FILE, and nothing moved.
bool PrepareDataFolder(const CString& path, DataFolderResult& result);

// The word for `found` in the output: "file", "link", "folder".
const wchar_t* DataFolderFoundWord(DataFolderFound found);
