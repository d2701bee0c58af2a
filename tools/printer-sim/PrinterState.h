#pragma once
// The simulated printer's behaviour and record, shared between the thread
// that serves the pipes and the threads that configure and inspect it. Every
// member takes the one lock.
#include <condition_variable>
#include <functional>
#include <mutex>

#include "tools/printer-sim/PrinterBehaviour.h"

class PrinterState {
public:
    using Log = std::function<void(const std::string&)>;

    // New behaviour: the firmware version starts again from it.
    void Configure(const PrinterBehaviour& behaviour);
    // Forgets what was received and the command counts; the firmware version
    // stays what it is, as a printer keeps its flash over a restart.
    void Forget();
    void SetLog(Log log);

    PrinterBehaviour Behaviour() const;
    uint16_t CurrentFirmwareVersion() const;
    void SetFirmwareVersion(uint16_t version);
    ReceivedData Snapshot() const;
    bool WaitFor(const std::function<bool(const ReceivedData&)>& done, DWORD timeoutMs) const;

    // Called by the serving thread.
    int CountArrival(char command);  // records it; the n-th arrival of that letter
    void EndConversation();          // after the last answer to that command
    // The fault configured for that answer; a default Fault when none is.
    Fault FaultAt(char command, int occurrence, int step) const;
    void RecordIgnored(uint8_t byte);
    void RecordHeader(const uint8_t* header, size_t size);
    void BeginTransfer();
    void RecordBlock(const uint8_t* block, size_t size);
    void CompleteTransfer();  // also switches to versionAfterUpdate, if set
    void Write(const std::string& line) const;

private:
    mutable std::mutex m_lock;
    mutable std::condition_variable m_changed;
    PrinterBehaviour m_behaviour;
    uint16_t m_firmwareVersion = PrinterBehaviour().firmwareVersion;
    ReceivedData m_received;
    int m_arrivals[128] = {};
    Log m_log;
};
