#include "tests/unattended/DeployFiles.h"

#include "tests/unattended/UnattendedFixture.h"
#include "tools/printer-sim/UnixHost.h"

std::wstring DeployFilePath(const std::string& name)
{
    return DosPathOfUnixPath(std::string(KDX_DEPLOY_DIR) + "/" + name);
}

std::string DeployFileText(const std::string& name) { return FileText(DeployFilePath(name)); }
