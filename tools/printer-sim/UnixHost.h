#pragma once
// What the simulated printer needs from the Linux host under Wine: FIFOs,
// symbolic links and the Unix location of the Wine prefix. Windows has no
// calls for these, so they are made by running the host's own programs.
#include <string>
#include <vector>

// The Unix path of the Wine prefix ($WINEPREFIX, else ~/.wine). Empty when
// neither is known.
std::string WinePrefixUnixPath();

// The DOS path (Z:\...) under which a Unix path is reachable; empty when Wine
// cannot convert it (not running under Wine).
std::wstring DosPathOfUnixPath(const std::string& unixPath);

// Whether a file, FIFO or folder (or a link to one) is at `unixPath`. A
// dangling link is invisible from the Windows side.
bool UnixPathExists(const std::string& unixPath);

// Runs a host program (arguments[0] is its absolute Unix path) to its end and
// returns its exit status, or -1 when it could not be run or did not end in
// time. Arguments must not contain backslashes.
int RunHostCommand(const std::vector<std::string>& arguments);

// Thin uses of RunHostCommand; true when the command succeeded.
bool MakeFifo(const std::string& unixPath);
bool MakeFolder(const std::string& unixPath);
bool MakeSymbolicLink(const std::string& target, const std::string& linkPath);
bool RemoveUnixPath(const std::string& unixPath);  // rm -rf, also dangling links
