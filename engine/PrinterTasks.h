#pragma once
// Printer tasks: each is one self-contained conversation with the printer on
// a channel of its own, run synchronously on the calling worker thread.
#include <windows.h>

#include <cstdint>

#include "engine/IObserver.h"
#include "engine/PrinterProtocol.h"
#include "framework/CString.h"

constexpr uint16_t PRINTER_MODEL_ID = 0x0580;
constexpr uint16_t LATEST_FIRMWARE_VERSION = 0x2521;

// One conversation with the printer at a time, process-wide: every task
// holds this lock, through CPrinterConversation (which also holds the
// machine-wide lock), from before its channel opens until after it is
// closed. It may be taken again by the thread that holds it (the update
// holds it around its whole update, transfer and rewrite wait included).
CRITICAL_SECTION& PrinterConversationLock();

// 1 if a printer of our model answered the version query, otherwise 0.
int ProbePrinter();
// 1 with `info` filled if a printer answered, otherwise 0 with `info` untouched.
int QueryPrinterVersion(PrinterVersionInfo& info);
// CHECK_UPDATE_NEEDED, CHECK_UP_TO_DATE or CHECK_NO_PRINTER.
int CheckFirmwareVersion();
// What one reading of the attached printer found.
enum PrinterPresence {
    PRINTER_ONE,      // exactly one printer attached
    PRINTER_NONE,     // none attached, or its pipes would not open
    PRINTER_SEVERAL,  // two or more attached: nothing was sent to either
};
struct PrinterReading {
    PrinterPresence presence = PRINTER_NONE;
    int answered = 0;                  // 1 when the version query was answered
    PrinterVersionInfo info = {0, 0, 0};  // as read; zeros when unanswered
    CString devicePath;                // the device interface path; empty unless found
    CString failureText;               // the thrown text of an unanswered version query
};
// One conversation: finds the printer and reads its version. Like every
// task that reads the printer (ProbePrinter, QueryPrinterVersion and the
// update's own reading too), it lets the update history mark interrupted
// updates and note the first reading after an update (engine/UpdateHistory.h).
PrinterReading ReadAttachedPrinter();

// Where an update stopped.
enum UpdateStep {
    STEP_NONE,          // it did not fail
    STEP_OPEN,          // no single printer could be opened
    STEP_VERSION_READ,  // the version query was not answered
    STEP_MODEL,         // another model answered
    STEP_IMAGE_CHECK,   // the carried image is not the one built in
    STEP_HEADER,        // ESC i or its header
    STEP_BLOCK,         // ESC b, a block before the last, or the last one's write;
                        // failedBlock says which
    STEP_LAST_ACK,      // the acknowledgement of the last block
};
struct UpdateReport {
    UpdateStep failedStep = STEP_NONE;
    uint32_t failedBlock = 0;         // with STEP_BLOCK: 1 to 12,288; 0 for ESC b itself
    uint32_t blocksAcknowledged = 0;
    CString failureText;              // the thrown text of the failed exchange, if any
    PrinterReading printer;           // what the update read before it sent anything
};

// 1 if the whole built-in image was sent and acknowledged, otherwise 0.
// `report`, when given, says what was read and where it stopped; it is
// filled in afresh. Nothing is sent unless exactly one printer of our model
// answered and the carried image is intact. The history gets the update's
// started line before the header goes out and its ended line when the
// transfer has ended; an update that stops before the header gets both at
// its end.
int RunFirmwareUpdate(IObserver* observer, UpdateReport* report = nullptr);

class CConversationClaim;

// RunUpdateAndRewrite's results besides 1 and 0.
constexpr int UPDATE_NOT_NEEDED = 2;  // the printer read the carried version or above
constexpr int UPDATE_CALLED_OFF = 3;  // called off before it held the printer

// The whole update as the user starts it, under the printer conversation:
// the transfer reported to `update`, then after a good one the rewrite wait
// (ten one-second waits) reported to `replace`. 1 after a good transfer and
// the whole wait, otherwise 0. Returns only after the wait. The history's
// ended line comes after the wait, so that an update cut short while the
// printer rewrites reads as interrupted.
// Its own reading (ESC I, ESC v) may find the printer updated meanwhile (by
// another copy): at the carried version or above nothing more is sent, no
// history line is written, `update` gets OnBegin and no OnEnd (its end is
// the caller's to report), and the caller gets UPDATE_NOT_NEEDED. With a `claim` that is called off before the
// conversation is held: nothing sent, written or reported,
// UPDATE_CALLED_OFF.
int RunUpdateAndRewrite(IObserver* update, IObserver* replace, UpdateReport* report = nullptr,
                        CConversationClaim* claim = nullptr);
