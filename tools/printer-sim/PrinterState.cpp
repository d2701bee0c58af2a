/*
 * Keeps the simulated printer's settings and its record of what arrived behind one mutex, and
 * wakes waiting threads whenever the record changes. For each command the serving thread calls
 * CountArrival, which sets `busy`, then records the data, then calls EndConversation, which clears
 * it. WaitFor tests its condition again after each such change. Readers get copies, so what they
 * hold does not change under them.
 */
#include "tools/printer-sim/PrinterState.h"

#include <chrono>

// Passing an earlier result as `hash` continues that digest: hashing two 64-byte blocks in turn
// gives the same value as hashing their 128 bytes at once.
uint64_t Fnv1a64(const uint8_t* data, size_t size, uint64_t hash)
{
    for (size_t i = 0; i < size; ++i) {
        hash ^= data[i];
        hash *= 0x100000001b3ull;
    }
    return hash;
}

// Leaves the record and the arrival counts alone; a caller that wants the fault's occurrence
// counted afresh calls Forget as well.
void PrinterState::Configure(const PrinterBehaviour& behaviour)
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_behaviour = behaviour;
    m_firmwareVersion = behaviour.firmwareVersion;
}

void PrinterState::Forget()
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_received = ReceivedData();
    for (int& count : m_arrivals)
        count = 0;
    m_changed.notify_all();
}

void PrinterState::SetLog(Log log)
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_log = std::move(log);
}

PrinterBehaviour PrinterState::Behaviour() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_behaviour;
}

uint16_t PrinterState::CurrentFirmwareVersion() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_firmwareVersion;
}

void PrinterState::SetFirmwareVersion(uint16_t version)
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_firmwareVersion = version;
}

ReceivedData PrinterState::Snapshot() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_received;
}

bool PrinterState::WaitFor(const std::function<bool(const ReceivedData&)>& done,
                           DWORD timeoutMs) const
{
    // `done` runs with the lock held, so it must not call back into this object: the mutex is not
    // recursive.
    std::unique_lock<std::mutex> hold(m_lock);
    auto isDone = [&] { return done(m_received); };
    // INFINITE is 0xFFFFFFFF, which taken as milliseconds would end the wait after some 49 days.
    if (timeoutMs == INFINITE) {
        m_changed.wait(hold, isDone);
        return true;
    }
    return m_changed.wait_for(hold, std::chrono::milliseconds(timeoutMs), isDone);
}

int PrinterState::CountArrival(char command)
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_received.commands += command;
    m_received.busy = true;
    m_changed.notify_all();
    // The mask keeps the index within the 128 counters. The first arrival yields 1, which is how
    // Fault::occurrence counts.
    return ++m_arrivals[static_cast<unsigned char>(command) & 0x7F];
}

void PrinterState::EndConversation()
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_received.busy = false;
    m_changed.notify_all();
}

Fault PrinterState::FaultAt(char command, int occurrence, int step) const
{
    std::lock_guard<std::mutex> hold(m_lock);
    const Fault& fault = m_behaviour.fault;
    // All three must match: command 'b', occurrence 2, step 5 is the ACK to block 5 of the second
    // transfer. The default fault's command 0 matches no letter.
    if (fault.command == command && fault.occurrence == occurrence && fault.step == step)
        return fault;
    return Fault();
}

void PrinterState::RecordIgnored(uint8_t byte)
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_received.ignored.push_back(byte);
    m_changed.notify_all();
}

void PrinterState::RecordHeader(const uint8_t* header, size_t size)
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_received.header.assign(header, header + size);
    m_changed.notify_all();
}

void PrinterState::BeginTransfer()
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_received.blocks = 0;
    m_received.image.clear();
    // RecordBlock continues the digest from here, block by block. The header stays, since it came
    // with an earlier command.
    m_received.imageDigest = FNV1A64_OFFSET_BASIS;
    m_received.transferComplete = false;
    m_changed.notify_all();
}

void PrinterState::RecordBlock(const uint8_t* block, size_t size)
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_received.image.insert(m_received.image.end(), block, block + size);
    m_received.imageDigest = Fnv1a64(block, size, m_received.imageDigest);
    ++m_received.blocks;
    m_changed.notify_all();
}

void PrinterState::CompleteTransfer()
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_received.transferComplete = true;
    if (m_behaviour.versionAfterUpdate)
        m_firmwareVersion = m_behaviour.versionAfterUpdate;
    m_changed.notify_all();
}

void PrinterState::Write(const std::string& line) const
{
    Log log;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        // The log is called on a copy, outside the lock, so that it may use this object and a slow
        // one holds nobody up. A log just replaced can therefore still get a last line.
        log = m_log;
    }
    if (log)
        log(line);
}
