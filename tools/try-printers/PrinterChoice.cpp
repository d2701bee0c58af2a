#include "tools/try-printers/PrinterChoice.h"

#include <cstdio>
#include <cwchar>
#include <vector>

namespace {

std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

std::vector<std::wstring> Split(const std::wstring& text, wchar_t separator)
{
    std::vector<std::wstring> parts;
    size_t start = 0;
    for (size_t at; (at = text.find(separator, start)) != std::wstring::npos; start = at + 1)
        parts.push_back(text.substr(start, at - start));
    parts.push_back(text.substr(start));
    return parts;
}

bool ReadNumber(const std::wstring& text, unsigned long limit, unsigned long& value)
{
    wchar_t* end = nullptr;
    value = std::wcstoul(text.c_str(), &end, 0);
    return !text.empty() && *end == L'\0' && value <= limit;
}

bool ReadFaultKind(const std::wstring& name, FaultKind& kind)
{
    static const struct {
        const wchar_t* name;
        FaultKind kind;
    } KINDS[] = {{L"wrong-byte", FaultKind::WrongByte},
                 {L"short-reply", FaultKind::ShortReply},
                 {L"no-answer", FaultKind::NoAnswer},
                 {L"late", FaultKind::None}};
    for (const auto& known : KINDS) {
        if (name == known.name) {
            kind = known.kind;
            return true;
        }
    }
    return false;
}

// COMMAND:STEP:KIND[:MS], or "silent".
bool ReadFault(const std::wstring& text, PrinterBehaviour& behaviour)
{
    if (text == L"silent") {
        // Every reply waits until the printer is unplugged: longer than any
        // time limit of the tool.
        behaviour.replyDelayMs = INFINITE;
        return true;
    }
    const std::vector<std::wstring> parts = Split(text, L':');
    const size_t count = parts.size();
    if (count != 3 && count != 4)
        return false;
    Fault& fault = behaviour.fault;
    unsigned long step = 0, delay = 0;
    if (parts[0].size() != 1 || std::wcschr(L"Ivib", parts[0][0]) == nullptr ||
        !ReadNumber(parts[1], 12288, step) || !ReadFaultKind(parts[2], fault.kind) ||
        (count == 4 && !ReadNumber(parts[3], 600000, delay)))
        return false;
    if (fault.kind == FaultKind::None && delay == 0)
        return false;  // "late" without its delay is no fault at all
    fault.command = static_cast<char>(parts[0][0]);
    fault.step = static_cast<int>(step);
    fault.occurrence = 1;
    fault.delayMs = delay;
    return true;
}

bool ReadSetting(const std::wstring& key, const std::wstring& value, PrinterChoice& choice)
{
    PrinterBehaviour& b = choice.behaviour;
    unsigned long number = 0;
    if (key == L"serial") {
        // The simulator finds its leftovers by this start of the name.
        if (value.size() < 4 || value.compare(0, 3, L"SIM") != 0 ||
            value.find_first_not_of(L"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789") != std::wstring::npos)
            return false;
        choice.serial = value;
        return true;
    }
    if (key == L"fault")
        return ReadFault(value, b);
    if (key == L"version" && ReadNumber(value, 0xFFFF, number))
        b.firmwareVersion = static_cast<uint16_t>(number);
    else if (key == L"model" && ReadNumber(value, 0xFFFF, number))
        b.modelId = static_cast<uint16_t>(number);
    else if (key == L"after" && ReadNumber(value, 0xFFFF, number))
        choice.after = static_cast<uint16_t>(number);
    else if (key == L"info" && ReadNumber(value, 0xFF, number))
        b.infoByte = static_cast<uint8_t>(number);
    else if (key == L"reply-delay" && ReadNumber(value, 600000, number))
        b.replyDelayMs = number;
    else
        return false;
    return true;
}

}  // namespace

std::string Hex4(unsigned value)
{
    char text[8];
    std::snprintf(text, sizeof(text), "0x%04X", value);
    return text;
}

bool ReadPrinterChoice(const std::wstring& text, PrinterChoice& choice, std::string& problem)
{
    const std::vector<std::wstring> items = Split(text, L',');
    for (size_t i = 0; i < items.size(); ++i) {
        const std::wstring& item = items[i];
        const size_t equals = item.find(L'=');
        bool read;
        if (item == L"power-cycle")
            read = choice.powerCycle = true;
        else if (equals == std::wstring::npos)
            read = i == 0 && ReadSetting(L"version", item, choice);
        else
            read = ReadSetting(item.substr(0, equals), item.substr(equals + 1), choice);
        if (!read) {
            problem = "cannot read \"" + Narrow(item) + "\" of --printer " + Narrow(text);
            return false;
        }
    }
    return true;
}

std::string DescribePrinter(const PrinterChoice& choice, uint16_t firmware)
{
    const PrinterBehaviour& b = choice.behaviour;
    std::string line = Narrow(choice.serial) + ": model " + Hex4(b.modelId) + ", firmware " +
                       Hex4(firmware);
    line += choice.after ? ", " + Hex4(choice.after) + " once power-cycled after a transfer"
                         : ", the same after a transfer and its power cycle";
    if (b.replyDelayMs == INFINITE)
        line += ", never answers";
    else if (b.replyDelayMs)
        line += ", every reply " + std::to_string(b.replyDelayMs) + " ms late";
    if (b.fault.command) {
        static const char* const KIND[] = {"late", "wrong-byte", "short-reply", "no-answer"};
        line += std::string(", fault ") + b.fault.command + ":" + std::to_string(b.fault.step) +
                ":" + KIND[static_cast<int>(b.fault.kind)];
        if (b.fault.delayMs)
            line += ":" + std::to_string(b.fault.delayMs);
    }
    return line;
}
