#include "tools/printer-sim/PrinterServer.h"

#include <cstdio>
#include <string>

namespace {

constexpr uint8_t ESC = 0x1B;
constexpr uint8_t ENQ = 0x05;
constexpr uint8_t ACK = 0x06;
constexpr uint8_t EOT = 0x04;
constexpr uint8_t NAK = 0x15;

constexpr DWORD HEADER_SIZE = 14;
constexpr DWORD BLOCK_SIZE = 64;
constexpr int BLOCK_COUNT = 12288;

std::string Hex(unsigned value, int digits)
{
    char text[16];
    std::snprintf(text, sizeof(text), "0x%0*X", digits, value);
    return text;
}

const char* FaultName(FaultKind kind)
{
    switch (kind) {
    case FaultKind::WrongByte: return "a wrong byte";
    case FaultKind::ShortReply: return "a short reply";
    case FaultKind::NoAnswer: return "no answer";
    default: return "nothing";
    }
}

}  // namespace

PrinterServer::PrinterServer(SimPipe& fromTool, SimPipe& toTool, HANDLE stop,
                             PrinterState& state)
    : m_fromTool(fromTool), m_toTool(toTool), m_hStop(stop), m_state(state)
{
}

void PrinterServer::Run()
{
    m_behaviour = m_state.Behaviour();
    try {
        for (;;) {
            uint8_t first = 0;
            NextByte(first, INFINITE);
            Serve(first);
        }
    } catch (const Stopped&) {
        m_state.EndConversation();  // the printer is gone mid-conversation
    }
}

// One command: ESC and a letter. Anything else is recorded and skipped.
void PrinterServer::Serve(uint8_t first)
{
    m_why.clear();
    if (first != ESC) {
        m_state.RecordIgnored(first);
        return;
    }
    uint8_t letter = 0;
    if (!NextByte(letter, m_behaviour.silenceLimitMs)) {
        m_state.RecordIgnored(first);
        return;
    }
    switch (letter) {
    case 'I':
    case 'v':
        Query(static_cast<char>(letter), m_state.CountArrival(static_cast<char>(letter)));
        m_state.EndConversation();
        return;
    case 'i':
        Header(m_state.CountArrival('i'));
        m_state.EndConversation();
        return;
    case 'b':
        Blocks(m_state.CountArrival('b'));
        m_state.EndConversation();
        return;
    default:
        m_state.RecordIgnored(first);
        if (letter == ESC) {
            m_pending.push_front(letter);  // it may begin the real command
        } else {
            m_state.RecordIgnored(letter);
        }
        return;
    }
}

// ESC I and ESC v: ACK, then on ENQ the 8-byte reply, then on ACK the EOT.
void PrinterServer::Query(char command, int occurrence)
{
    const std::string name = std::string("ESC ") + command;
    std::vector<uint8_t> reply;
    std::string what;
    if (command == 'I') {
        reply = {'K', 'D', 'X', '-', 'T', '3', '6', m_behaviour.infoByte};
        what = "info byte " + Hex(m_behaviour.infoByte, 2);
    } else {
        const uint16_t version = m_state.CurrentFirmwareVersion();
        reply = {'T', '3', '6', 0,
                 static_cast<uint8_t>(version & 0xFF), static_cast<uint8_t>(version >> 8),
                 static_cast<uint8_t>(m_behaviour.modelId & 0xFF),
                 static_cast<uint8_t>(m_behaviour.modelId >> 8)};
        what = "model " + Hex(m_behaviour.modelId, 4) + ", firmware " + Hex(version, 4);
    }
    if (!Answer(command, occurrence, 0, {ACK}) || !Expect(ENQ) ||
        !Answer(command, occurrence, 1, reply) || !Expect(ACK) ||
        !Answer(command, occurrence, 2, {EOT})) {
        m_state.Write(name + ": given up" + m_why);
        return;
    }
    m_state.Write(name + ": " + what);
}

// ESC i: ACK, then the 14-byte firmware header, ACK.
void PrinterServer::Header(int occurrence)
{
    uint8_t header[HEADER_SIZE] = {};
    if (!Answer('i', occurrence, 0, {ACK}) || !ReadExact(header, HEADER_SIZE)) {
        m_state.Write("ESC i: given up" + m_why);
        return;
    }
    m_state.RecordHeader(header, HEADER_SIZE);
    std::string text = "ESC i: header";
    for (uint8_t byte : header)
        text += " " + Hex(byte, 2).substr(2);
    if (!Answer('i', occurrence, 1, {ACK}))
        text += ", then given up" + m_why;
    m_state.Write(text);
}

// ESC b: ACK, then 12,288 blocks of 64 bytes, each acknowledged.
void PrinterServer::Blocks(int occurrence)
{
    m_state.BeginTransfer();
    if (!Answer('b', occurrence, 0, {ACK})) {
        m_state.Write("ESC b: given up" + m_why);
        return;
    }
    const ULONGLONG begun = GetTickCount64();
    uint8_t block[BLOCK_SIZE];
    for (int k = 1; k <= BLOCK_COUNT; ++k) {
        if (!ReadBlock(block)) {
            m_state.Write("ESC b: given up after " + std::to_string(k - 1) + " blocks" +
                          m_why);
            return;
        }
        m_state.RecordBlock(block, BLOCK_SIZE);
        const Fault fault = m_state.FaultAt('b', occurrence, k);
        if (k == BLOCK_COUNT && fault.kind == FaultKind::None) {
            m_state.CompleteTransfer();  // recorded before the tool can see the last ACK
            m_silentUntil = GetTickCount64() + m_behaviour.silentAfterTransferMs;
        }
        PaceBlock(begun, k);
        if (!Send(fault, {ACK})) {
            m_state.Write("ESC b: given up after " + std::to_string(k) + " blocks, " +
                          FaultName(fault.kind) + " for the last");
            return;
        }
    }
    const ReceivedData received = m_state.Snapshot();
    m_state.Write("ESC b: " + std::to_string(received.blocks) + " blocks, image FNV-1a " +
                  Hex(static_cast<unsigned>(received.imageDigest >> 32), 8) +
                  Hex(static_cast<unsigned>(received.imageDigest), 8).substr(2) +
                  ", firmware now " + Hex(m_state.CurrentFirmwareVersion(), 4));
}

// One block, which on USB is one full packet: every write of the tool is a
// transfer of its own, and a block fills its 64 bytes. A shorter piece that
// begins with ESC is a command in a packet of its own (the tool that sent
// the blocks is gone, and another conversation begins), never block data:
// the transfer is given up and the command served. A FIFO keeps no packet
// boundaries, so the first read of a block stands in for its packet.
bool PrinterServer::ReadBlock(uint8_t* block)
{
    if (!m_pending.empty())
        return ReadExact(block, BLOCK_SIZE);
    DWORD count = 0;
    switch (m_fromTool.ReadSome(block, BLOCK_SIZE, m_hStop, m_behaviour.silenceLimitMs, count)) {
    case PipeResult::Done: break;
    case PipeResult::Silent: m_why = ": the tool fell silent"; return false;
    default: throw Stopped();
    }
    if (count < BLOCK_SIZE && count > 0 && block[0] == ESC) {
        m_pending.assign(block, block + count);
        m_why = ": a command came in place of the next block";
        return false;
    }
    return ReadExact(block + count, BLOCK_SIZE - count);
}

// Holds the ACK of block `k` back until its share of transferAtLeastMs has
// passed since the transfer began.
void PrinterServer::PaceBlock(ULONGLONG begun, int k)
{
    const ULONGLONG due =
        begun + static_cast<ULONGLONG>(k) * m_behaviour.transferAtLeastMs / BLOCK_COUNT;
    const ULONGLONG now = GetTickCount64();
    if (now < due && WaitForSingleObject(m_hStop, static_cast<DWORD>(due - now)) != WAIT_TIMEOUT)
        throw Stopped();
}

bool PrinterServer::NextByte(uint8_t& byte, DWORD silenceMs)
{
    if (!m_pending.empty()) {
        byte = m_pending.front();
        m_pending.pop_front();
        return true;
    }
    switch (m_fromTool.ReadExact(&byte, 1, m_hStop, silenceMs)) {
    case PipeResult::Done: return true;
    case PipeResult::Silent: m_why = ": the tool fell silent"; return false;
    default: throw Stopped();
    }
}

bool PrinterServer::ReadExact(uint8_t* buffer, DWORD n)
{
    DWORD start = 0;
    for (; start < n && !m_pending.empty(); ++start) {
        buffer[start] = m_pending.front();
        m_pending.pop_front();
    }
    switch (m_fromTool.ReadExact(buffer + start, n - start, m_hStop,
                                 m_behaviour.silenceLimitMs)) {
    case PipeResult::Done: return true;
    case PipeResult::Silent: m_why = ": the tool fell silent"; return false;
    default: throw Stopped();
    }
}

// The byte the tool must send next in a query. Any other byte ends the
// conversation and is looked at again as the start of the next command.
bool PrinterServer::Expect(uint8_t wanted)
{
    uint8_t byte = 0;
    if (!NextByte(byte, m_behaviour.silenceLimitMs))
        return false;
    if (byte == wanted)
        return true;
    m_why = ": the tool sent " + Hex(byte, 2) + " instead of " + Hex(wanted, 2);
    m_pending.push_front(byte);
    return false;
}

// True when the conversation goes on.
bool PrinterServer::Answer(char command, int occurrence, int step, std::vector<uint8_t> bytes)
{
    Fault fault = m_state.FaultAt(command, occurrence, step);
    if (GetTickCount64() < m_silentUntil) {
        fault.kind = FaultKind::NoAnswer;
        m_why = " during the rewrite";
    } else if (fault.kind != FaultKind::None) {
        m_why = std::string(" after ") + FaultName(fault.kind) + " at step " + std::to_string(step);
    }
    return Send(fault, bytes);
}

bool PrinterServer::Send(const Fault& fault, std::vector<uint8_t> bytes)
{
    const DWORD delayMs = m_behaviour.replyDelayMs + fault.delayMs;
    if (delayMs && WaitForSingleObject(m_hStop, delayMs) != WAIT_TIMEOUT)
        throw Stopped();
    bool goesOn = true;
    switch (fault.kind) {
    case FaultKind::None:
        break;
    case FaultKind::WrongByte:
        if (bytes.size() == 1) {
            bytes[0] = bytes[0] == NAK ? ACK : NAK;
            goesOn = false;
        } else {
            for (uint8_t& byte : bytes)
                byte = static_cast<uint8_t>(~byte);
        }
        break;
    case FaultKind::ShortReply:
        bytes.pop_back();
        goesOn = false;
        break;
    case FaultKind::NoAnswer:
        bytes.clear();
        goesOn = false;
        break;
    }
    if (!bytes.empty() &&
        m_toTool.Write(bytes.data(), static_cast<DWORD>(bytes.size()), m_hStop) !=
            PipeResult::Done)
        throw Stopped();
    return goesOn;
}
