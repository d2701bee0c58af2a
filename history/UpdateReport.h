#pragma once
// What an update reports: where it stopped, what it acknowledged and what
// it read before it sent anything, produced by the printer tasks and kept
// by the history (history/UpdateHistory.h) and the two modes. Here, below
// the tasks, so that the tasks write the history and the history reads
// their report without either including the other.
#include <cstdint>

#include "framework/CString.h"
#include "printer/PrinterReading.h"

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
    // Every block was acknowledged, but the PC's record of pending power
    // cycles (history/PowerCycleRecord.h) could not be given the printer's
    // entry: another run may flash it again before its power cycle.
    bool recordUnwritable = false;
};

// A step's names, from one table; "" for STEP_NONE and for no step at all.
// The history's spelling, with spaces ("version read", "last
// acknowledgement"), is kept as the files already hold it; the output's and
// the log's is one word ("version-read", "last-ack").
const char* StepHistoryName(UpdateStep step);
const wchar_t* StepOutputName(UpdateStep step);

// A failure text as one line: the thrown texts end in "\r\n", a line of the
// output, the log or an event must not.
CString FailureTextLine(const CString& failureText);
