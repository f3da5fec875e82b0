// SPDX-License-Identifier: GPL-3.0-or-later
#include <fmt/format.h>

#include <algorithm>
#include <filesystem>

#include "async/background.h"
#include "async/main_thread.h"
#include "gpx/garmin_gpx_writer.h"
#include "history/track_history.h"
#include "log/app_log.h"
#include "state/app_model.h"
#include "state/history/history_keeper.h"
#include "state/history/history_text.h"
#include "state/read_snapshot.h"
#include "state/send_list.h"
#include "support/app_folders.h"
#include "track/track_figures.h"

namespace pathwright::app {

using kit::AppLog;
namespace fs = std::filesystem;

namespace {

// Reads the history into the state, works out figures for entries and stages, and keeps the
// recordings of a read. The main thread gathers the input, Background::run does the waiting and
// the file reading, and a callback on the main thread takes the result. loadHistory() is where
// keeping recordings and checking the folder both end, and it goes on to readHistoryFigures() for
// entries without figures. Workers capture the history as a shared_ptr, so it stays alive for them
// even if trackHistory_ is replaced meanwhile.
struct Loaded {
    bool available = false;
    std::vector<kit::HistoryEntry> entries;
    std::vector<kit::HistoryGroup> groups;
};

// Blocks on three answers in turn, so it belongs on a background worker; on the main thread it
// would hold up the interface.
Loaded loadFrom(kit::TrackHistory& history) {
    Loaded loaded;
    loaded.available = history.isAvailable().get();
    loaded.entries = history.entries().get();
    loaded.groups = history.groups().get();
    return loaded;
}

std::shared_ptr<kit::TrackHistory> openHistory(const fs::path& folder, bool isDefault) {
    // Only our own folder is made; a chosen one that is missing may be a disk not plugged in.
    return std::make_shared<kit::TrackHistory>(folder, isDefault);
}

// One timed point in any track is enough; a file without tracks or without times gives false.
bool holdsTimedPoint(const kit::GPXFile& file) {
    for (const auto& track : file.tracks)
        for (const auto& point : track.points)
            if (point.time) return true;
    return false;
}

// Only a count of exactly 1 takes the singular, so 0 with "track" and "tracks" gives "0 tracks".
std::string plural(std::int64_t count, const char* one, const char* many) {
    return fmt::format("{} {}", count, count == 1 ? one : many);
}

}  // namespace

void HistoryKeeper::loadHistory() {
    model_.assertMain();
    auto history = trackHistory_;
    if (!history) return;
    Background::run(
        &model_, "loading the history", [history] { return loadFrom(*history); },
        [this, history](Background::Value<Loaded> loaded) {
            // A move may have put another history in place meanwhile.
            if (!loaded || history != trackHistory_) return;
            const bool missing = !loaded->available;
            // Logged only when the folder goes from present to missing, so repeated loads stay
            // quiet. The old flag has to be read before the edit below overwrites it.
            if (missing && !model_.historyKeeper().state().historyFolderMissing)
                AppLog::note("history folder " + history->directory().string() +
                             " is not there; nothing is kept until it is");
            model_.historyKeeper().edit([&](HistoryState& s) {
                s.history = std::move(loaded->entries);
                s.historyGroups = std::move(loaded->groups);
                s.historyFolderMissing = missing;
                // Drops the figures of entries that are gone, judged by the list assigned just
                // above. Figures of entries still present stay and are not read again.
                std::erase_if(s.historyFigures, [&](const auto& figures) {
                    return std::none_of(s.history.begin(), s.history.end(),
                                        [&](const auto& e) { return e.id == figures.first; });
                });
            });
            model_.pruneSelection();
            readHistoryFigures();
        });
}

void HistoryKeeper::readHistoryFigures() {
    // One reading runs at a time, with figuresTask as the guard; a call that comes meanwhile
    // returns without queuing anything.
    if (model_.historyKeeper().state().figuresTask || !trackHistory_) return;
    std::vector<std::pair<std::string, std::pair<fs::path, std::int64_t>>> wanted;
    for (const auto& entry : model_.historyKeeper().state().history)
        if (!model_.historyKeeper().state().historyFigures.contains(entry.id))
            wanted.push_back({entry.id, {trackHistory_->url(entry), entry.points}});
    if (wanted.empty()) return;
    // Set directly and not through edit(), so no historyChanged is sent for the start. The
    // callback's edit clears it, also when the run failed, or no later reading could begin.
    history_.figuresTask = true;
    using Found = std::vector<std::pair<std::string, kit::TrackFigures>>;
    Background::run(
        &model_, "reading the history's figures",
        [wanted = std::move(wanted)] {
            Found found;
            for (const auto& one : wanted) {
                const auto figures = kit::TrackFigures::of(one.second.first);
                if (!figures || figures->empty()) continue;
                const std::int64_t points = one.second.second;
                // A file may hold several tracks, and the point count picks the entry's own: with
                // tracks of 120 and 480 points, an entry of 480 takes the second. If no count
                // matches, the first track's figures are used.
                const auto same = std::find_if(figures->begin(), figures->end(),
                                               [&](const auto& f) { return f.points == points; });
                found.push_back({one.first, same != figures->end() ? *same : figures->front()});
            }
            return found;
        },
        [this](Background::Value<Found> found) {
            model_.historyKeeper().edit([&](HistoryState& s) {
                s.figuresTask = false;
                if (found)
                    for (auto& [id, figures] : *found) s.historyFigures[id] = std::move(figures);
            });
            // Entries that came while reading get theirs now; the unreadable are not asked again
            // until the next load.
            if (found) {
                const bool more = std::any_of(
                    model_.historyKeeper().state().history.begin(),
                    model_.historyKeeper().state().history.end(), [&](const auto& e) {
                        return !model_.historyKeeper().state().historyFigures.contains(e.id) &&
                               std::none_of(found->begin(), found->end(),
                                            [&](const auto& f) { return f.first == e.id; });
                    });
                if (more) readHistoryFigures();
            }
        });
}

// Copies the folder, the missing flag and the default test on the main thread, so that the worker
// never touches the model. During a move nothing is checked, as the move ends with its own load.
void HistoryKeeper::checkHistoryFolder() {
    model_.assertMain();
    if (historyMoving_) return;
    const fs::path folder = historyFolder();
    const bool wasMissing = model_.historyKeeper().state().historyFolderMissing;
    const bool isDefault = folder == kit::AppFolders::tracks();
    using Looked = std::pair<bool, std::shared_ptr<kit::TrackHistory>>;
    Background::run(
        &model_, "looking at the history folder",
        [folder, wasMissing, isDefault] {
            std::error_code error;
            const bool there = fs::is_directory(folder, error);
            // A history opened while its folder was away never writes into it: open it again.
            std::shared_ptr<kit::TrackHistory> reopened;
            if (there && wasMissing) reopened = openHistory(folder, isDefault);
            return Looked{there, reopened};
        },
        [this, folder, wasMissing](Background::Value<Looked> looked) {
            // The answer is dropped when a move has begun or another folder was chosen meanwhile:
            // it describes a folder that may no longer be in use, and reopened would then replace
            // the wrong history.
            if (!looked || historyMoving_ || folder != historyFolder()) return;
            const auto& [there, reopened] = *looked;
            if (!there && !wasMissing) {
                AppLog::note("history folder " + folder.string() +
                             " is not there; nothing is kept until it is");
                // Setting the flag here also keeps the loadHistory() below from logging the same
                // loss again.
                model_.historyKeeper().edit([](HistoryState& s) { s.historyFolderMissing = true; });
            }
            if (reopened) {
                // Put in place before loadHistory(), which captures trackHistory_ and would
                // otherwise load from the history opened while the folder was away.
                trackHistory_ = reopened;
                auto history = reopened;
                // This reading serves only the count in the log line; the state is filled by
                // loadHistory() below.
                Background::run(
                    &model_, "loading the history", [history] { return history->entries().get(); },
                    [folder](Background::Value<std::vector<kit::HistoryEntry>> entries) {
                        if (entries)
                            AppLog::note("history folder " + folder.string() + " is back with " +
                                         plural(static_cast<std::int64_t>(entries->size()), "track",
                                                "tracks"));
                    });
            }
            loadHistory();
        });
}

void HistoryKeeper::keepRecordings(const ReadSnapshot& read, const std::string& model) {
    model_.assertMain();
    // During a move the missing flag is ignored and recordings are still gathered, since keep()
    // sets them aside for the history opened afterwards.
    if (model_.historyKeeper().state().historyFolderMissing && !historyMoving_) return;
    // Nothing would take the files: keep() drops them without a history to keep into.
    if (!trackHistory_ && !historyMoving_) return;
    PendingKeep keeping;
    keeping.model = model;
    const auto& own = kit::GarminGPXWriter::ownCreators();
    const auto& files = read.snapshot.files;
    // files and parsed are matched by index, and the loop ends with the shorter of the two.
    for (std::size_t i = 0; i < files.size() && i < read.parsed.size(); ++i) {
        const auto& parsed = read.parsed[i];
        // Passes over a file that did not parse or that names one of our own creators. A file that
        // names no creator is not taken for ours.
        if (!parsed || (parsed->creator && own.contains(*parsed->creator))) continue;
        if (!holdsTimedPoint(*parsed)) continue;
        keeping.files.push_back({files[i].data, model});
    }
    // Archive files are added last and without the checks above. keep() relies on this order,
    // because archiveKeys describes the tail of files; anything appended after this loop would
    // shift the match.
    for (const auto& archived : read.snapshot.archive) {
        keeping.files.push_back({archived.data, model});
        keeping.archiveKeys.push_back(
            kit::TrackHistory::archiveKey(archived.file.name, archived.file.size));
    }
    if (keeping.files.empty()) return;
    keep(std::move(keeping));
}

void HistoryKeeper::keep(PendingKeep keeping) {
    // A move of the folder takes the history away for a while; what came meanwhile waits.
    if (historyMoving_ || !trackHistory_) {
        if (historyMoving_) keepsWaiting_.push_back(std::move(keeping));
        return;
    }
    auto history = trackHistory_;
    // Taken as the keeping starts, so recordings that waited for a move get the time after it, not
    // the time of their read.
    const auto now = model_.now();
    // Shared because the worker needs the files and the callback needs the model's name.
    auto shared = std::make_shared<PendingKeep>(std::move(keeping));
    Background::run(
        &model_, "keeping the GPS's recordings",
        [history, shared, now] {
            const auto outcome = history->keep(shared->files, now).get();
            // Only an archive file the core has all of is passed over at the next read.
            std::vector<std::string> seen;
            // With 5 files and 2 keys, first is 3, so taken[3] answers for archiveKeys[0] and
            // taken[4] for archiveKeys[1]. Where taken is too short, the keys beyond it stay
            // unmarked.
            const std::size_t first = shared->files.size() - shared->archiveKeys.size();
            for (std::size_t k = 0; k < shared->archiveKeys.size(); ++k)
                if (first + k < outcome.taken.size() && outcome.taken[first + k])
                    seen.push_back(shared->archiveKeys[k]);
            if (!seen.empty()) history->markSeen(std::move(seen)).get();
            return outcome;
        },
        [this, shared](Background::Value<kit::TrackHistory::Outcome> outcome) {
            if (!outcome) return;
            std::vector<std::string> parts;
            // New tracks are named even when there are none, the other counts only when they are
            // not zero: 2 added and 5 known give "2 new tracks, 5 known".
            parts.push_back(plural(static_cast<std::int64_t>(outcome->added.size()), "new track",
                                   "new tracks"));
            if (outcome->grown) parts.push_back(fmt::format("{} grown", outcome->grown));
            if (outcome->known) parts.push_back(fmt::format("{} known", outcome->known));
            if (outcome->repeated)
                parts.push_back(fmt::format("{} also in another file", outcome->repeated));
            if (outcome->unreadable)
                parts.push_back(fmt::format("{} unreadable", outcome->unreadable));
            if (outcome->unavailable)
                parts.push_back(
                    fmt::format("{} not kept: the folder is not there", outcome->unavailable));
            std::string line;
            for (const auto& part : parts) line += (line.empty() ? "" : ", ") + part;
            AppLog::note("history: from the " + shared->model + ": " + line);
            loadHistory();
        });
}

void HistoryKeeper::readStageFigures() {
    model_.assertMain();
    std::vector<std::tuple<std::string, fs::path, std::string>> wanted;
    // A stage's figures never change: those worked out as its file was opened stay.
    std::map<std::string, kit::TrackFigures> known;
    for (const auto& stage : model_.sendList().stages()) {
        // Only a stage that comes from a track and has a source file can be read here; the others
        // get no entry in stageFigures.
        if (!stage.sourcePath || !stage.fromTrack()) continue;
        if (auto had = model_.historyKeeper().state().stageFigures.find(stage.id.text());
            had != model_.historyKeeper().state().stageFigures.end()) {
            known.insert(*had);
            continue;
        }
        wanted.emplace_back(stage.id.text(), fs::path(*stage.sourcePath),
                            std::get<Stage::FromTrack>(stage.origin).track.name);
    }
    using Found = std::map<std::string, kit::TrackFigures>;
    // Runs even when wanted is empty, since the result also drops the figures of stages that have
    // left the list.
    Background::run(
        &model_, "reading the figures of the routes to send",
        [wanted = std::move(wanted), known = std::move(known)] {
            Found found = known;
            for (const auto& one : wanted) {
                const auto figures = kit::TrackFigures::of(std::get<1>(one));
                if (!figures || figures->empty()) continue;
                const std::string& track = std::get<2>(one);
                // The stage's track is found by name. When several tracks share the name the first
                // one wins, and when none has it the file's first track is used.
                const auto named = std::find_if(figures->begin(), figures->end(),
                                                [&](const auto& f) { return f.name == track; });
                found[std::get<0>(one)] = named != figures->end() ? *named : figures->front();
            }
            return found;
        },
        [this](Background::Value<Found> found) {
            if (!found) return;
            // Replaces the whole map, which is why found starts from the known figures. After a
            // failed run the old map stays.
            model_.historyKeeper().edit(
                [&](HistoryState& s) { s.stageFigures = std::move(*found); });
        });
}

}  // namespace pathwright::app
