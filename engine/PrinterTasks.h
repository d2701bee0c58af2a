#pragma once
// Printer tasks: each is one self-contained conversation with the printer on
// a channel of its own, run synchronously on the calling worker thread.
#include <windows.h>

#include <cstdint>

#include "engine/IObserver.h"
#include "engine/PrinterProtocol.h"

constexpr uint16_t PRINTER_MODEL_ID = 0x0580;
constexpr uint16_t LATEST_FIRMWARE_VERSION = 0x2521;

// One conversation with the printer at a time, process-wide: every task
// holds this lock from before its channel opens until after it is closed.
// It may be taken again by the thread that holds it (the update worker
// holds it around its whole update, transfer and rewrite wait included).
CRITICAL_SECTION& PrinterConversationLock();

// 1 if a printer of our model answered the version query, otherwise 0.
int ProbePrinter();
// 1 with `info` filled if a printer answered, otherwise 0 with `info` untouched.
int QueryPrinterVersion(PrinterVersionInfo& info);
// CHECK_UPDATE_NEEDED, CHECK_UP_TO_DATE or CHECK_NO_PRINTER.
int CheckFirmwareVersion();
// 1 if the whole built-in image was sent and acknowledged, otherwise 0.
int RunFirmwareUpdate(IObserver* observer);
