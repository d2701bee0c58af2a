#include "engine/HistoryReview.h"

#include <map>

#include "engine/HistoryJson.h"
#include "engine/HistoryLines.h"

namespace {

struct RecordedUpdate {
    std::string printer;    // in lower case
    bool ended = false;
    bool reachedPrinter = true;  // until its ended line says otherwise
    bool confirmed = false;
    std::vector<uint16_t> versionsSeen;
};

std::string Lowered(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

}  // namespace

HistoryReview ReviewHistory(const std::vector<std::string>& lines,
                            const std::wstring& printerPath, uint16_t versionRead)
{
    std::map<std::string, RecordedUpdate> updates;
    std::vector<std::string> started;  // ids in file order
    JsonFields fields;
    for (const std::string& line : lines) {
        if (!ParseJsonLine(line, fields))
            continue;
        const std::string& event = fields["event"];
        const std::string& id = fields["id"];
        if (id.empty())
            continue;
        if (event == "started") {
            if (updates.count(id))
                continue;
            updates[id].printer = Lowered(fields["printer"]);
            started.push_back(id);
            continue;
        }
        auto update = updates.find(id);
        if (update == updates.end())
            continue;  // its started line is in no file we read
        if (event == "ended") {
            update->second.ended = true;
            update->second.reachedPrinter =
                fields["result"] != "failed" || StepReachedThePrinter(fields["step"]);
        } else if (event == "seen") {
            uint16_t version = 0;
            if (ParseVersionText(fields["version"], version))
                update->second.versionsSeen.push_back(version);
            update->second.confirmed = update->second.confirmed || fields["confirmed"] == "true";
        }
    }

    HistoryReview review;
    for (const std::string& id : started)
        if (!updates[id].ended)
            review.unended.push_back(id);

    const std::string printer = Lowered(Utf8Of(printerPath.c_str()));
    if (printer.empty())
        return review;
    for (auto id = started.rbegin(); id != started.rend(); ++id) {
        const RecordedUpdate& update = updates[*id];
        if (update.printer != printer || !update.reachedPrinter)
            continue;
        bool versionSeen = false;
        for (uint16_t version : update.versionsSeen)
            versionSeen = versionSeen || version == versionRead;
        review.seenDue = !update.confirmed && !versionSeen;
        review.seenId = *id;
        break;
    }
    return review;
}
