// SPDX-License-Identifier: GPL-3.0-or-later
#include "history/history_commands.h"

#include <fmt/format.h>

#include <algorithm>
#include <memory>
#include <set>

#include "base/stored_read.h"
#include "base/trash.h"
#include "history/archive_key_command.h"
#include "history/index_file.h"
#include "history/open_histories.h"
#include "logging/logging.h"
#include "model/epoch_seconds.h"

namespace pathwright::bridge::history {

namespace {

namespace store = core::history;
using call::Answer;
using call::Failure;
using call::Json;
using call::Request;

// Answers the history.* commands, reading arguments from the request, working on a stored history
// and answering JSON. open puts a history into OpenHistories and answers its handle; the commands
// that work on that handle run inside OpenHistories::with, which holds the table's lock and
// refreshes the history before the body starts. Those that change an open history answer its whole
// state afterwards, so the caller needs no second call. move works on folders instead of handles,
// and constants and the archive key commands need no history.
store::ToTrash systemTrash() {
    return [](const std::filesystem::path& path) { return base::toTrash(path); };
}

Json entriesJson(const std::vector<store::HistoryEntry>& entries) {
    Json list = Json::array();
    list.get_ref<Json::array_t&>().reserve(entries.size());
    for (const store::HistoryEntry& entry : entries) list.push_back(store::entryJson(entry));
    return list;
}

// The state printed straight from the records into the block handed to the caller: a tree of
// every entry, or a copy of the text, would cost more than the change the state answers.
call::JsonBuffer stateText(const store::TrackHistory& history) {
    // Groups and seen keys are printed before the entries, though they come after them in the
    // text, so their length is known when the buffer's size is worked out.
    Json groups = Json::array();
    for (const store::HistoryGroup& group : history.groups())
        groups.push_back(store::groupJson(group));
    // Copied out and sorted, so the same keys print as the same text whatever order the history
    // holds them in.
    std::vector<std::string> seen(history.seenArchive().begin(), history.seenArchive().end());
    std::sort(seen.begin(), seen.end());
    // Starts with the bracket that closes the entries list, because `rest` is appended straight
    // after the last entry.
    std::string rest = "],\"groups\":";
    core::model::printJson(groups, rest);
    rest.append(",\"seen\":");
    core::model::printJson(Json(std::move(seen)), rest);
    rest.push_back('}');
    const auto& entries = history.entries();
    // An estimate, to spare the buffer from growing again and again. The longer opening, the one
    // with false, takes 30 characters, so 32 covers it. Each entry counts its line's JSON plus 400
    // for whatever else is printed with it: two entries with lines of 1000 and 500 characters add
    // 1400 and 900, which makes `rest` plus 2332.
    std::size_t size = rest.size() + 32;
    for (const store::HistoryEntry& entry : entries) size += entry.line.json().size() + 400;
    call::JsonBuffer out;
    out.reserve(size);
    out.append(history.isAvailable() ? "{\"available\":true,\"entries\":["
                                     : "{\"available\":false,\"entries\":[");
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (i > 0) out.push_back(',');
        store::appendEntryJson(entries[i], out);
    }
    out.append(rest);
    return out;
}

// The state as one value inside a larger answer, still made from the printed text and not from a
// tree of entries. Commands that answer the state alone return stateText itself.
Json stateJson(const store::TrackHistory& history) {
    return core::model::preprinted(stateText(history).view());
}

// Fails in two ways: with the reading's own failure when `now` does not read as a number, and with
// "now: not a time" when the number reads but gives no instant.
call::Read<store::Instant> readNow(const Request& request) {
    const auto seconds = request.number("now");
    if (!seconds) return seconds.failure();
    if (const auto time = core::model::epoch_seconds::time(*seconds)) return *time;
    return Failure{"now: not a time"};
}

// For commands that care only which texts are named: repeats fall together and the caller's order
// is lost, so "b", "a", "b" becomes the set of "a" and "b".
call::Read<std::set<std::string>> readSet(const Request& request, std::string_view key) {
    auto list = request.texts(key);
    if (!list) return list.failure();
    return std::set<std::string>(list->begin(), list->end());
}

// A view into the file's own bytes, good only while the file lives. The file is dereferenced here,
// so callers check first that there is one.
std::string_view bytesOf(const call::File& file) {
    return {reinterpret_cast<const char*>(file->data()), file->size()};
}

Answer open(const Request& request) {
    const auto directory = request.text("directory");
    if (!directory) return directory.failure();
    const auto create = request.flag("createIfMissing");
    if (!create) return create.failure();
    // Declared outside the block so the history outlives the list's lock, which must be gone
    // before add takes the table's lock. OpenHistories takes the table's lock first and a list's
    // lock second; holding the list's lock into add would reverse that order, and two commands
    // could wait on each other for good.
    std::unique_ptr<store::TrackHistory> history;
    {
        // Opening may write the reconciled list: under the list's lock between processes too.
        const base::ListLock across(std::filesystem::path(*directory) / "history.json");
        history = std::make_unique<store::TrackHistory>(*directory, *create);
    }
    // Printed before add, because the move leaves `history` null.
    Json state = stateJson(*history);
    const auto handle = OpenHistories::add(std::move(history));
    // On a broken table add has already dropped the history it was given, so nothing stays open
    // without a handle.
    if (!handle) return Failure{"the history is broken"};
    return Json{{"handle", *handle}, {"state", std::move(state)}};
}

// Answers null even when the table is broken: the caller can do nothing about it, so it is only
// logged. Erasing an absent handle does nothing, so closing the same one twice answers null both
// times.
Answer close(const Request& request) {
    const auto handle = request.count("handle");
    if (!handle) return handle.failure();
    if (!OpenHistories::close(*handle)) {
        core::logging::error(
            "history: could not close a history: the list of open ones is broken (a panic while "
            "it was in use)");
    }
    return Json(nullptr);
}

// Even this plain read goes through with, so it shows the list as stored now, including what
// another process wrote since the last command.
Answer state(const Request& request) {
    return OpenHistories::with(request,
                               [](store::TrackHistory& h) -> Answer { return stateText(h); });
}

Answer constants(const Request&) {
    return Json{{"drawnPoints", store::drawnPoints}, {"gap", store::gapSeconds}};
}

Answer keep(const Request& request) {
    return OpenHistories::with(request, [&](store::TrackHistory& h) -> Answer {
        if (!request.file()) return Failure{"no file given"};
        const std::string bytes(bytesOf(request.file()));
        // The remaining arguments are read before h.keep is called, so one that fails to read adds
        // nothing to the history.
        const auto now = readNow(request);
        if (!now) return now.failure();
        const auto source = request.text("source");
        if (!source) return source.failure();
        const store::Item item{bytes, *source};
        // h.keep takes a run of items; this is a run of one that points at the local `item`, and
        // so only the first element of `taken` matters below.
        const store::Outcome outcome = h.keep({&item, 1}, *now);
        Json kept{{"added", entriesJson(outcome.added)},
                  {"grown", outcome.grown},
                  {"known", outcome.known},
                  {"knownIDs", outcome.knownIDs},
                  {"unrecorded", outcome.unrecorded},
                  {"unreadable", outcome.unreadable},
                  {"unavailable", outcome.unavailable}};
        // Whether every outing of the file is in the history, so its archive key may be marked
        // seen; callers that do not know the key pass it by.
        const bool taken = !outcome.taken.empty() && outcome.taken.front();
        return Json{{"outcome", std::move(kept)}, {"state", stateJson(h)}, {"taken", taken}};
    });
}

Answer addMade(const Request& request) {
    return OpenHistories::with(request, [&](store::TrackHistory& h) -> Answer {
        if (!request.file()) return Failure{"no file given"};
        const std::string bytes(bytesOf(request.file()));
        const auto now = readNow(request);
        if (!now) return now.failure();
        const auto madeFrom = request.texts("madeFrom");
        if (!madeFrom) return madeFrom.failure();
        // Holds either the new entry or a text saying why there is none. Both go out as successful
        // answers with the state beside them; Failure is for a missing file or arguments that do
        // not read.
        auto made = h.addMade(bytes, *madeFrom, *now);
        if (auto* entry = std::get_if<store::HistoryEntry>(&made))
            return Json{{"entry", store::entryJson(*entry)}, {"state", stateJson(h)}};
        return Json{{"failed", std::get<std::string>(made)}, {"state", stateJson(h)}};
    });
}

Answer remove(const Request& request) {
    return OpenHistories::with(request, [&](store::TrackHistory& h) -> Answer {
        const auto ids = readSet(request, "ids");
        if (!ids) return ids.failure();
        // The way to the trash is passed in as a function, so the history picks the paths and the
        // bridge supplies how they are thrown away. An id sent twice reaches it once, since `ids`
        // is a set.
        const std::uint64_t removed = h.remove(*ids, systemTrash());
        return Json{{"removed", removed}, {"state", stateJson(h)}};
    });
}

Answer move(const Request& request) {
    const auto source = request.text("source");
    if (!source) return source.failure();
    const auto target = request.text("target");
    if (!target) return target.failure();
    const auto removeEmpty = request.flag("removeEmpty");
    if (!removeEmpty) return removeEmpty.failure();
    // An open history keeps its list in memory and would write it over the merged one.
    return OpenHistories::withOpenFolder(
        {*source, *target}, [&](const std::filesystem::path* open) -> Answer {
            // `open` is the first of source and target that an open history reads, so with both
            // open the message names the source. The refusal is a record inside a successful
            // answer, given before moveHistory is called.
            if (open != nullptr) {
                return Json{{"failure", fmt::format("The history in {} is open, so nothing was "
                                                    "moved. Close it and move again.",
                                                    open->string())}};
            }
            auto moved = store::moveHistory(*source, *target, *removeEmpty, systemTrash());
            // A count of 0 is still a count and answers "moved"; only the text alternative becomes
            // "failure".
            if (const auto* count = std::get_if<std::uint64_t>(&moved))
                return Json{{"moved", *count}};
            return Json{{"failure", std::get<std::string>(moved)}};
        });
}

Answer makeGroup(const Request& request) {
    return OpenHistories::with(request, [&](store::TrackHistory& h) -> Answer {
        const auto name = request.text("name");
        if (!name) return name.failure();
        const auto group = h.makeGroup(*name);
        // When the history makes no group, "group" is null and the call still succeeds.
        return Json{{"group", group ? store::groupJson(*group) : Json(nullptr)},
                    {"state", stateJson(h)}};
    });
}

Answer renameGroup(const Request& request) {
    return OpenHistories::with(request, [&](store::TrackHistory& h) -> Answer {
        const auto id = request.text("id");
        if (!id) return id.failure();
        const auto name = request.text("name");
        if (!name) return name.failure();
        // A rename the history turns down is not a Failure: the call succeeds with "done" false.
        const bool done = h.renameGroup(*id, *name);
        return Json{{"done", done}, {"state", stateJson(h)}};
    });
}

Answer deleteGroup(const Request& request) {
    return OpenHistories::with(request, [&](store::TrackHistory& h) -> Answer {
        const auto id = request.text("id");
        if (!id) return id.failure();
        h.deleteGroup(*id);
        // Only the state is answered, so the caller sees the effect in its groups. The printed
        // buffer is returned as it is, without the stateJson step.
        return stateText(h);
    });
}

Answer addToGroup(const Request& request) {
    return OpenHistories::with(request, [&](store::TrackHistory& h) -> Answer {
        // Kept as a list, so the history gets the ids in the caller's order, repeats included;
        // removeFromGroup needs only to know which ids are meant and reads a set.
        const auto ids = request.texts("ids");
        if (!ids) return ids.failure();
        const auto id = request.text("id");
        if (!id) return id.failure();
        h.addToGroup(*ids, *id);
        return stateText(h);
    });
}

Answer removeFromGroup(const Request& request) {
    return OpenHistories::with(request, [&](store::TrackHistory& h) -> Answer {
        const auto ids = readSet(request, "ids");
        if (!ids) return ids.failure();
        const auto id = request.text("id");
        if (!id) return id.failure();
        h.removeFromGroup(*ids, *id);
        return stateText(h);
    });
}

// A step apart from keep, which is never told an archive key: a caller that got "taken" true sends
// the key here itself.
Answer markSeen(const Request& request) {
    return OpenHistories::with(request, [&](store::TrackHistory& h) -> Answer {
        const auto keys = request.texts("keys");
        if (!keys) return keys.failure();
        h.markSeen(*keys);
        return stateText(h);
    });
}

}  // namespace

call::Table commands() {
    // Static, so the names outlive this call whatever the returned table holds of them. The last
    // two come from the archive key commands; the others are defined above.
    static constexpr call::Command names[] = {
        {"history.open", open},
        {"history.close", close},
        {"history.state", state},
        {"history.constants", constants},
        {"history.keep", keep},
        {"history.addMade", addMade},
        {"history.remove", remove},
        {"history.move", move},
        {"history.makeGroup", makeGroup},
        {"history.renameGroup", renameGroup},
        {"history.deleteGroup", deleteGroup},
        {"history.addToGroup", addToGroup},
        {"history.removeFromGroup", removeFromGroup},
        {"history.markSeen", markSeen},
        {"history.archiveKey", archiveKey},
        {"history.archiveKeys", archiveKeys},
    };
    return {"history.", call::Step::history, names};
}

}  // namespace pathwright::bridge::history
