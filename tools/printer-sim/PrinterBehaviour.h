#pragma once
// How a simulated printer answers, and what it has received.
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

enum class FaultKind { None, WrongByte, ShortReply, NoAnswer };

// One deliberate misbehaviour. After a fault the printer gives the
// conversation up and waits for the next command, as the tool sends nothing
// more after a failure; the one exception is a WrongByte in the 8-byte query
// reply, whose content the tool accepts, so that conversation goes on.
struct Fault {
    char command = 0;      // 'I', 'v', 'i', 'b'; 0 = no fault
    int step = 0;          // I/v: 0 ACK to the command, 1 the 8-byte reply, 2 the EOT
                           // i:   0 ACK to ESC i, 1 ACK to the 14-byte header
                           // b:   0 ACK to ESC b, k = ACK to block k (1..12288)
    int occurrence = 1;    // the n-th time that command arrives since Configure/Reset
    FaultKind kind = FaultKind::None;  // WrongByte: a wrong byte instead (NAK for a
                           // one-byte answer, every byte inverted for the reply);
                           // ShortReply: one byte fewer than due (nothing for a
                           // one-byte answer); NoAnswer: silence
    DWORD delayMs = 0;     // waited before that answer, whatever its kind; with
                           // None the answer is right, only late
};

struct PrinterBehaviour {
    uint16_t modelId = 0x0580;
    uint16_t firmwareVersion = 0x2520;
    uint8_t infoByte = 0x5A;
    uint16_t versionAfterUpdate = 0;  // nonzero: reported after a complete transfer
    DWORD replyDelayMs = 0;           // before every reply
    // A transfer lasts at least this long: the printer spreads the waits for
    // its block ACKs evenly over it, so that whoever watches a transfer gets
    // the same time to see it on a fast machine as on a slow one.
    DWORD transferAtLeastMs = 0;
    Fault fault;
    // In the middle of a conversation the printer waits this long for the
    // tool's next bytes, then gives the conversation up, so that a tool that
    // stopped half-way does not leave it reading later commands as data.
    DWORD silenceLimitMs = 10000;
    // After a complete transfer the printer rewrites its flash and answers
    // no command for this long, as a real one does.
    DWORD silentAfterTransferMs = 0;
};

struct ReceivedData {
    std::string commands;          // command letters in arrival order, e.g. "IvIvIvib"
    std::vector<uint8_t> header;   // the last 14-byte firmware header
    uint32_t blocks = 0;           // data blocks received in the last transfer
    std::vector<uint8_t> image;    // their bytes, in order
    uint64_t imageDigest = 0;      // FNV-1a 64 of `image`
    bool transferComplete = false; // all 12,288 blocks acknowledged
    // A conversation is under way: a command arrived and the printer has not
    // yet given its last answer to it (or given it up).
    bool busy = false;
    // Bytes outside any conversation (not ESC and a known letter, or not the
    // ENQ/ACK that a query expects at that point): recorded and otherwise
    // ignored, as a printer ignores what it does not understand.
    std::vector<uint8_t> ignored;
};

// FNV-1a 64, the digest of ReceivedData::image.
constexpr uint64_t FNV1A64_OFFSET_BASIS = 0xcbf29ce484222325ull;
uint64_t Fnv1a64(const uint8_t* data, size_t size, uint64_t hash = FNV1A64_OFFSET_BASIS);
