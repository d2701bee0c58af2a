#include "engine/HistoryReview.h"

#include "engine/HistoryJson.h"
#include "engine/HistoryLines.h"
#include "framework/Utf8.h"

namespace {

struct RecordedUpdate {
    std::string id;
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

// The update `id`, looked for from the latest: an update's lines follow its
// started line closely. Null when none of the lines read started it.
RecordedUpdate* Find(std::vector<RecordedUpdate>& updates, const std::string& id)
{
    for (auto update = updates.rbegin(); update != updates.rend(); ++update)
        if (update->id == id)
            return &*update;
    return nullptr;
}

}  // namespace

HistoryReview ReviewHistory(const std::vector<std::string>& lines, const wchar_t* printerPath,
                            uint16_t versionRead)
{
    std::vector<RecordedUpdate> updates;  // in the order of their started lines
    JsonFields fields;
    for (const std::string& line : lines) {
        if (!ParseJsonLine(line, fields))
            continue;
        const std::string& event = fields["event"];
        const std::string& id = fields["id"];
        if (id.empty())
            continue;
        RecordedUpdate* update = Find(updates, id);
        if (event == "started") {
            if (update)
                continue;
            updates.emplace_back();
            updates.back().id = id;
            updates.back().printer = Lowered(fields["printer"]);
            continue;
        }
        if (!update)
            continue;  // its started line is in no file we read
        if (event == "ended") {
            update->ended = true;
            update->reachedPrinter =
                fields["result"] != "failed" || StepReachedThePrinter(fields["step"]);
        } else if (event == "seen") {
            uint16_t version = 0;
            if (ParseVersionText(fields["version"], version))
                update->versionsSeen.push_back(version);
            update->confirmed = update->confirmed || fields["confirmed"] == "true";
        }
    }

    HistoryReview review;
    for (const RecordedUpdate& update : updates)
        if (!update.ended)
            review.unended.push_back(update.id);

    const std::string printer = Lowered(Utf8Of(printerPath));
    if (printer.empty())
        return review;
    for (auto update = updates.rbegin(); update != updates.rend(); ++update) {
        if (update->printer != printer || !update->reachedPrinter)
            continue;
        bool versionSeen = false;
        for (uint16_t version : update->versionsSeen)
            versionSeen = versionSeen || version == versionRead;
        review.seenDue = !update->confirmed && !versionSeen;
        review.seenId = update->id;
        break;
    }
    return review;
}
