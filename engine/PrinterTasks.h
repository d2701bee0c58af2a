#pragma once
// Printer tasks: each is one self-contained conversation with the printer on
// a channel of its own, run synchronously on the calling worker thread. What
// they read is in printer/PrinterReading.h, what they report in
// history/UpdateReport.h.
#include <windows.h>

#include <cstdint>

#include "engine/UpdateResults.h"
#include "framework/CString.h"
#include "history/UpdateReport.h"
#include "printer/IObserver.h"
#include "printer/PrinterProtocol.h"

// 1 if a printer of our model answered the version query, otherwise 0.
int ProbePrinter();
// 1 with `info` filled if a printer answered, otherwise 0 with `info` untouched.
int QueryPrinterVersion(PrinterVersionInfo& info);
// CHECK_UPDATE_NEEDED; CHECK_POWER_CYCLE_PENDING for a printer below the
// carried version that waits for its power cycle (history/PowerCycle.h);
// CHECK_UP_TO_DATE or CHECK_NO_PRINTER.
int CheckFirmwareVersion();

// One conversation: finds the printer and reads its version. Like every
// task that reads the printer (ProbePrinter, QueryPrinterVersion and the
// update's own reading too), it lets the update history mark interrupted
// updates and note the first reading after an update (history/UpdateHistory.h),
// and a reading at the version that the printer's update carried ends its
// entry in the PC's record of pending power cycles, with Application event
// 1100 (engine/UpdateEvent.h).
PrinterReading ReadAttachedPrinter();
// The same for the printer of that serial alone (compared without regard
// to case), as if it were the only one attached: no other printer is
// opened. None of that serial attached: PRINTER_NONE; two: PRINTER_SEVERAL.
PrinterReading ReadAttachedPrinter(const CString& serial);

// A look at the printer for a wait (unattended/PrinterWait.h): finds it and
// reads its version as ReadAttachedPrinter does (`serial` as there; null:
// the one printer attached), but gives each command and each answer at most
// `answerLimitMs` (the other readings give 30 s, USB_READ_TIMEOUT_MS), so
// that a printer that stays silent holds the conversation no longer than
// that. A look is only a question: it leaves the update history and the
// PC's record of pending power cycles alone, and writes no event; the
// reading of the run that follows it does all that. Takes the conversation
// lock as every task does; the caller decides how long to wait for it.
PrinterReading LookAtPrinter(const CString* serial, DWORD answerLimitMs);

// 1 if the whole built-in image was sent and acknowledged, otherwise 0.
// `report`, when given, says what was read and where it stopped; it is
// filled in afresh. Nothing is sent unless exactly one printer of our model
// answered and the carried image is intact. The history gets the update's
// started line before the header goes out and its ended line when the
// transfer has ended; an update that stops before the header gets both at
// its end. Once the last block is acknowledged the printer is entered in the
// PC's record of pending power cycles (history/PowerCycleRecord.h). It sends
// whatever version the printer reads.
int RunFirmwareUpdate(IObserver* observer, UpdateReport* report = nullptr);

class CConversationClaim;

// The whole update as the user starts it, under the printer conversation:
// the transfer reported to `update`, then after a good one the rewrite wait
// (ten one-second waits) reported to `replace`. 1 after a good transfer and
// the whole wait, otherwise 0. Returns only after the wait. The history's
// ended line comes after the wait, so that an update cut short while the
// printer rewrites reads as interrupted.
// Its own reading (ESC I, ESC v) may find the printer updated meanwhile (by
// another copy): at the carried version or above nothing more is sent, no
// history line is written, `update` gets OnBegin and no OnEnd (its end is
// the caller's to report), and the caller gets UPDATE_NOT_NEEDED. With a
// `claim` that is called off before the conversation is held: nothing
// sent, written or reported, UPDATE_CALLED_OFF.
// Its own reading may also find that the printer waits for its power cycle
// (history/PowerCycle.h): then, unless `force`, nothing more is sent or
// written and the caller gets UPDATE_POWER_CYCLE_PENDING, as with
// UPDATE_NOT_NEEDED. Once the last block is acknowledged the printer is
// entered in the PC's record of pending power cycles, before the rewrite
// wait.
// With a `serial`, every reading and the transfer go to the printer of
// that serial alone, as ReadAttachedPrinter(serial) finds it; no other
// printer is opened. Null: the one printer attached.
int RunUpdateAndRewrite(IObserver* update, IObserver* replace, UpdateReport* report = nullptr,
                        CConversationClaim* claim = nullptr, bool force = false,
                        const CString* serial = nullptr);
