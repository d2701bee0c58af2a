#pragma once
// Identifiers of the framework tests' own dialog and strings.
#define IDD_TEST_DIALOG   100
#define IDC_TEST_EDIT     101
#define IDC_TEST_BUTTON   102
#define IDC_TEST_PROGRESS 103
#define IDC_TEST_LABEL    104
#define IDD_PLACED_DIALOG   110
#define IDD_ABSALIGN_DIALOG 111
#define IDS_TEST_PROMPT   200
