// SPDX-License-Identifier: GPL-3.0-or-later
#include <fmt/format.h>

#include <QUrl>
#include <algorithm>
#include <cctype>
#include <filesystem>

#include "async/background.h"
#include "gpx/track_bytes.h"
#include "history/track_history.h"
#include "log/app_log.h"
#include "platform/desktop.h"
#include "service/watch_files.h"
#include "state/app_model.h"
#include "state/history/history_keeper.h"
#include "state/history/history_text.h"
#include "support/app_folders.h"
#include "support/file_read.h"

namespace pathwright::app {

using kit::AppLog;
namespace fs = std::filesystem;

namespace {

// A GPX file a person adds is a recording; one past this is not worth holding in memory.
constexpr std::size_t largestGPX = 512u * 1024u * 1024u;

// Compares in lower case, so "RIDE.GPX" counts too. The cast to unsigned char is needed because
// tolower is undefined for negative values.
bool isTrackName(const fs::path& path) {
    std::string extension = path.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension == ".gpx" || extension == ".fit";
}

// What gather found across the given paths. Files that failed and FIT files without a track are
// counted apart, since only the first make the message report a failure.
struct Gathered {
    std::vector<kit::TrackHistory::File> files;
    std::int64_t unreadable = 0;
    std::int64_t withoutTrack = 0;  ///< FIT files that are no activity with a track
};

// Links are left alone, so a folder cannot lead the history anywhere its owner did not put.
void gather(const fs::path& url, Gathered& into) {
    // The status of the path itself, not of what a link points to; otherwise the link test below
    // could not see one.
    std::error_code error;
    const auto status = fs::symlink_status(url, error);
    if (error || fs::is_symlink(status)) return;
    std::vector<fs::path> found;
    if (fs::is_directory(status)) {
        fs::recursive_directory_iterator walk(url, fs::directory_options::skip_permission_denied,
                                              error);
        // The step to the next entry sets error afresh, so one entry whose status fails is passed
        // over and the walk goes on. If the step itself fails the walk ends, and what was found so
        // far is kept.
        for (; !error && walk != fs::recursive_directory_iterator(); walk.increment(error)) {
            const auto entry = walk->symlink_status(error);
            if (!error && fs::is_regular_file(entry) && isTrackName(walk->path()))
                found.push_back(walk->path());
        }
        // A folder is walked in no fixed order; sorting makes the same folder give the same order
        // each time.
        std::sort(found.begin(), found.end());
    } else if (fs::is_regular_file(status)) {
        // A file named directly is taken whatever its extension; only files found in a folder are
        // filtered by name.
        found.push_back(url);
    }
    for (const auto& path : found) {
        auto read = kit::readWholeFile(path, largestGPX);
        if (!read) {
            AppLog::error("history: could not read " + path.string() + ": " + read.reason());
            ++into.unreadable;
            continue;
        }
        // Looks at the content, so a FIT file with a .gpx name is still converted.
        if (kit::TrackBytes::of(read.bytes) == kit::TrackBytes::Kind::fit) {
            // Told by its bytes: a recorded activity is kept as the GPX of its track.
            auto gpx = kit::WatchFiles::activityGPX(read.bytes, "");
            // Three outcomes: an error counts as unreadable, an empty result means there is no
            // activity with a track, and otherwise the GPX text is kept.
            if (!gpx) {
                AppLog::error("history: could not read " + path.string() + ": " +
                              gpx.error().message);
                ++into.unreadable;
            } else if (!*gpx) {
                AppLog::note("history: " + path.string() +
                             " is no FIT activity with a track; left out");
                ++into.withoutTrack;
            } else {
                // The name stays that of the source file, so "ride.fit" is passed on with GPX
                // content.
                into.files.push_back({std::move(**gpx), path.filename().string()});
            }
            continue;
        }
        // Whatever is not FIT goes on unchanged; the history itself reports those it cannot read.
        into.files.push_back({std::move(read.bytes), path.filename().string()});
    }
}

std::string tracks(std::size_t count) {
    return count == 1 ? "1 track" : fmt::format("{} tracks", count);
}

}  // namespace

// Gathers and keeps the files in the background, then builds one message from the counts and
// reloads the list. Refuses while the history is being moved or its folder is missing.
void HistoryKeeper::addToHistory(std::vector<std::filesystem::path> urls) {
    model_.assertMain();
    if (historyMoving_) {
        model_.show("The history is being moved. Add the tracks again once it is done.", true, {});
        return;
    }
    // The job captures this copy, so it does not read the member off the main thread.
    auto history = trackHistory_;
    if (!history || model_.historyKeeper().state().historyFolderMissing) {
        model_.show("The history folder " + HistoryText::homeShort(historyFolder()) +
                        " is not there, so nothing was added.",
                    true, {});
        return;
    }
    // Adds the counts from gathering to the history's own outcome, because the message needs both.
    struct Added {
        kit::TrackHistory::Outcome outcome;
        std::int64_t files = 0;
        std::int64_t unreadable = 0;
        std::int64_t withoutTrack = 0;
    };
    const auto now = model_.now();
    Background::run(
        &model_, "adding tracks to the history",
        [history, urls = std::move(urls), now] {
            Gathered gathered;
            for (const auto& url : urls) gather(url, gathered);
            Added added;
            // Must be counted before keep, which takes the files away.
            added.files = static_cast<std::int64_t>(gathered.files.size());
            added.unreadable = gathered.unreadable;
            added.withoutTrack = gathered.withoutTrack;
            // With no files the outcome keeps its zero counts. The get waits for the history,
            // which is fine here because this is not the main thread.
            if (!gathered.files.empty())
                added.outcome = history->keep(std::move(gathered.files), now).get();
            return added;
        },
        [this](Background::Value<Added> added) {
            if (!added) {
                model_.show("The tracks could not be added: " + added.error().line(), true, {});
                return;
            }
            const auto& o = added->outcome;
            const std::size_t fresh = o.added.size();
            // FIT files without a track are not failures, so they are not part of this sum.
            const bool failed = added->unreadable + o.unreadable + o.unavailable > 0;
            std::string text;
            // Only when nothing at all was met. A folder with just one FIT file that has no track
            // passes this test and ends at "No tracks with times were found there."
            if (added->files == 0 && added->unreadable == 0 && added->withoutTrack == 0)
                text = "No GPX or FIT files were found there.";
            else if (fresh > 0)
                text = "Added " + tracks(fresh) + " to the history.";
            else if (o.known + o.grown > 0 && !failed)
                text = "Nothing new: those tracks are in the history already.";
            else if (o.grown > 0)
                text = "Nothing new was added.";
            else
                text = "No tracks with times were found there.";
            // Added to whichever sentence was chosen. One new track, one grown and one unreadable
            // give "Added 1 track to the history. 1 track grew longer. 1 file could not be read."
            if (o.grown > 0) text += fmt::format(" {} grew longer.", tracks(o.grown));
            // Files that could not be read from disk and files the history could not make sense of
            // are told as one number.
            const std::int64_t unreadable = added->unreadable + o.unreadable;
            if (unreadable > 0)
                text += unreadable == 1 ? " 1 file could not be read."
                                        : fmt::format(" {} files could not be read.", unreadable);
            if (o.unavailable > 0) text += " The history folder is not there.";
            // Marked as a problem only when something failed and nothing was added, so a partly
            // successful add is not shown as an error.
            model_.show(text, failed && fresh == 0, {});
            // Reloads even when nothing was added, since a track may have grown.
            loadHistory();
        });
}

void HistoryKeeper::deleteGroup(const kit::HistoryGroup& group) {
    model_.assertMain();
    auto history = trackHistory_;
    if (!history) return;
    Background::run(
        &model_, "deleting a group",
        [history, id = group.id] {
            // Waits for the deletion before asking for the groups, or the list could still hold
            // the deleted one.
            history->deleteGroup(id).get();
            return history->groups().get();
        },
        [this, group](Background::Value<std::vector<kit::HistoryGroup>> groups) {
            if (!groups) {
                model_.show("The group " + group.name + " could not be deleted.", true, {});
                return;
            }
            model_.historyKeeper().edit([&](HistoryState& s) {
                s.historyGroups = std::move(*groups);
                // Open groups are kept under "g:" and their id, the same key groupChosen inserts.
                // Without this the id would stay among the open ones.
                if (s.historyOpen) s.historyOpen->erase("g:" + group.id);
            });
            AppLog::note(
                fmt::format("history: deleted a group of {} tracks", group.members.size()));
            model_.show(
                "Deleted the group " + group.name + ". Its tracks are still in the history.", false,
                {});
        });
}

// Sends the ids to the background job and keeps the entries for the message, which needs their
// titles after they have left the history.
void HistoryKeeper::removeFromHistory(std::vector<kit::HistoryEntry> entries) {
    model_.assertMain();
    auto history = trackHistory_;
    if (!history || entries.empty()) return;
    std::set<std::string> ids;
    for (const auto& entry : entries) ids.insert(entry.id);
    struct Removed {
        std::int64_t count = 0;
    };
    Background::run(
        &model_, "removing tracks from the history",
        [history, ids] { return Removed{history->remove(ids).get()}; },
        [this, entries = std::move(entries)](Background::Value<Removed> removed) {
            // A job that failed counts as nothing removed, so both kinds of failure share the
            // messages below.
            const std::int64_t count = removed ? removed->count : 0;
            AppLog::note(
                fmt::format("history: moved {} of {} tracks to the Trash", count, entries.size()));
            // Marks the message as a problem when some stayed behind: 2 of 3 moved gives "2 tracks
            // are in the Trash." with the mark set.
            const bool fewer = count < static_cast<std::int64_t>(entries.size());
            std::string text;
            if (entries.size() != 1)
                text = fmt::format("{} tracks are in the Trash.", count);
            else if (count == 1)
                text = HistoryText::title(entries.front(), model_.now()) + " is in the Trash.";
            else
                text = HistoryText::title(entries.front(), model_.now()) +
                       " could not be moved to the Trash.";
            model_.show(text, fewer, {});
            // Reloads in either case, because part of the tracks may have gone.
            loadHistory();
        });
}

// Puts the chosen tracks into the group with the given id, or into a new one called newName when
// there is no id. The choice is read once at the start, so changing the selection while the job
// runs has no effect.
void HistoryKeeper::groupChosen(const std::optional<std::string>& groupID,
                                const std::string& newName) {
    model_.assertMain();
    auto history = trackHistory_;
    const auto chosen = chosenHistory();
    if (!history || chosen.empty()) return;
    std::vector<std::string> ids;
    for (const auto& entry : chosen) ids.push_back(entry.id);
    std::string name = newName;
    if (groupID) {
        const auto group = std::find_if(model_.historyKeeper().state().historyGroups.begin(),
                                        model_.historyKeeper().state().historyGroups.end(),
                                        [&](const auto& g) { return g.id == *groupID; });
        // For a known group the messages use its own name; newName remains only if the id is not
        // in the list.
        if (group != model_.historyKeeper().state().historyGroups.end()) name = group->name;
    }
    struct Grouped {
        std::optional<kit::HistoryGroup> group;
        std::vector<kit::HistoryGroup> groups;
    };
    Background::run(
        &model_, "grouping tracks",
        [history, ids, groupID, name] {
            Grouped grouped;
            std::optional<std::string> id = groupID;
            if (!id) {
                grouped.group = history->makeGroup(name).get();
                // Making the group can fail. The id then stays empty, nothing is added, and the
                // empty group tells the callback so.
                if (grouped.group) id = grouped.group->id;
            }
            if (id) history->add(ids, *id).get();
            // Read after the tracks were added, so the new members are in the list.
            grouped.groups = history->groups().get();
            // Stands in for an existing group, which makeGroup did not return. The callback uses
            // it only to see that there is a group and for its id, so the members can stay empty.
            if (id && !grouped.group) grouped.group = kit::HistoryGroup{*id, name, {}};
            return grouped;
        },
        [this, name, count = ids.size()](Background::Value<Grouped> grouped) {
            model_.historyKeeper().edit([&](HistoryState& s) {
                // The sheet closes whether or not the grouping worked; the groups are replaced
                // only when there are new ones.
                s.showGroupSheet = false;
                if (grouped) s.historyGroups = grouped->groups;
            });
            if (!grouped || !grouped->group) {
                model_.show("The group " + name + " could not be made.", true, {});
                return;
            }
            // Opens the group so its tracks are seen at once. When no set of open groups has been
            // stored, none is made here.
            if (model_.historyKeeper().state().historyOpen) {
                auto open = *model_.historyKeeper().state().historyOpen;
                open.insert("g:" + grouped->group->id);
                setHistoryOpen(std::move(open));
            }
            model_.show(fmt::format("{} {} in the group {}.", tracks(count),
                                    count == 1 ? "is" : "are", name),
                        false, {});
        });
}

void HistoryKeeper::renameGroup(const kit::HistoryGroup& group, const std::string& name) {
    model_.assertMain();
    auto history = trackHistory_;
    if (!history) return;
    using Renamed = std::pair<bool, std::vector<kit::HistoryGroup>>;
    Background::run(
        &model_, "renaming a group",
        [history, id = group.id, name] {
            // Renames first and reads the groups afterwards, so the list shows the new name. The
            // flag travels along because the list alone does not say whether the rename worked.
            const bool done = history->renameGroup(id, name).get();
            return Renamed{done, history->groups().get()};
        },
        [this, group, name](Background::Value<Renamed> renamed) {
            model_.historyKeeper().edit([&](HistoryState& s) {
                // Ends the renaming on failure too, so the name field does not stay open.
                s.renamingGroup.reset();
                if (renamed) s.historyGroups = renamed->second;
            });
            // Covers both a job that failed and a rename the history refused. The group captured
            // here still has its old name, which the message needs.
            if (!renamed || !renamed->first)
                model_.show("The group " + group.name + " could not be renamed to " + name + ".",
                            true, {});
            else
                AppLog::note("history: renamed a group of " + tracks(group.members.size()));
        });
}

// Treats the default folder and one chosen by the person differently: the default is created when
// it is missing, while the other is only looked for.
void HistoryKeeper::showHistoryFolder() {
    model_.assertMain();
    const fs::path folder = historyFolder();
    std::error_code error;
    if (folder == kit::AppFolders::tracks()) {
        // Does nothing when the folder is already there.
        fs::create_directories(folder, error);
    } else if (!fs::is_directory(folder, error)) {
        // Not created here, because the folder may be on a disk that is not plugged in, and a new
        // empty one would hide that.
        model_.show("The history folder " + HistoryText::homeShort(folder) +
                        " is not there. Is its disk plugged in?",
                    true, {});
        return;
    }
    if (!Desktop::current().openUrl(QUrl::fromLocalFile(QString::fromStdString(folder.string()))))
        model_.show("No file manager opened " + HistoryText::homeShort(folder) + ".", true,
                    folder.string());
}

}  // namespace pathwright::app
