#pragma once
// The deployment's files of deploy/, as the release carries them beside the
// program (install.cmd, update-printers.cmd, detect.ps1, ...).
#include <string>

// deploy/NAME as a DOS path that this program (under Wine) opens.
std::wstring DeployFilePath(const std::string& name);
// deploy/NAME's bytes; empty when there is no such file.
std::string DeployFileText(const std::string& name);
