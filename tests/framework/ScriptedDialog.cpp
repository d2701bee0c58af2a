/*
 * Routes the posted WM_RUN_SCRIPT to OnRunScript, which calls the stored script.
 */
#include "tests/framework/ScriptedDialog.h"

BEGIN_MESSAGE_MAP(ScriptedDialog, CDialog)
    ON_MESSAGE(WM_RUN_SCRIPT, OnRunScript)
END_MESSAGE_MAP()
