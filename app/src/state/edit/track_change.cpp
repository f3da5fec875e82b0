// SPDX-License-Identifier: GPL-3.0-or-later
#include <fmt/format.h>

#include <algorithm>
#include <set>

#include "async/background.h"
#include "history/track_history.h"
#include "log/app_log.h"
#include "state/app_model.h"
#include "state/edit/edit_geometry.h"
#include "state/edit/edit_text.h"
#include "state/edit/edit_work.h"
#include "state/edit/track_editing.h"
#include "state/history/history_keeper.h"
#include "state/history/history_text.h"
#include "support/file_read.h"

namespace pathwright::app {

using kit::AppLog;
using Kind = TrackChange::Kind;
namespace TrackEdit = kit::TrackEdit;

namespace {

// Gives the tracks in the order of change.opened as borrowed pointers. They stay valid only while
// the change, or another holder of the same shared tracks, is alive.
std::vector<const TrackEdit::OpenTrack*> rawTracks(const TrackChange& change) {
    std::vector<const TrackEdit::OpenTrack*> tracks;
    for (const auto& open : change.opened) tracks.push_back(open.get());
    return tracks;
}

// What opening the chosen tracks gave: every track, or the entry that failed and why.
struct OpenedTracks {
    // Shared and const, so a whole TrackChange can be copied into a background save without
    // copying its points, and two changes can be told apart by comparing these pointers.
    std::vector<std::shared_ptr<const TrackEdit::OpenTrack>> opened;
    // When this is set, opened has been cleared, so a caller never gets a partly opened set.
    std::optional<std::pair<kit::HistoryEntry, std::string>> failure;
};

// What a save gave: the entries the history kept, the failure that stopped it, the history
// read again.
struct SavedChange {
    // Kept in the order they were added, so for a split the front one is the first part. It can be
    // non-empty together with a failure, when the first part was kept and the second was not.
    std::vector<kit::HistoryEntry> added;
    std::optional<std::string> failure;
    // Both lists stay empty when the background job itself failed, and the shown history is then
    // left as it was.
    std::optional<std::vector<kit::HistoryEntry>> entries;
    std::optional<std::vector<kit::HistoryGroup>> groups;
};

}  // namespace

bool TrackEditing::changing() const {
    return trackChange_.has_value() || pointEditing_.has_value();
}

// Opens the chosen tracks in the background and, once all of them are read, makes the trackChange_
// record that the other methods here work on. Join needs at least two chosen entries, trim and
// split exactly one; with any other number nothing happens.
void TrackEditing::startChange(Kind kind) {
    if (changing() || work().opening) return;
    // Taken as a copy, so a selection that changes while the files are being read does not alter
    // what is opened.
    const std::vector<kit::HistoryEntry> chosen = model_.historyKeeper().chosenHistory();
    const bool fits = kind == Kind::join ? chosen.size() >= 2 : chosen.size() == 1;
    if (!fits) return;
    auto history = model_.historyKeeper().trackHistory();
    if (!history) return;
    // The note about the last finished change, with its offer to trash the originals, goes away as
    // soon as a new one starts.
    edit([](Records& s) { s.changeDone.reset(); });
    // Covers the gap until trackChange_ exists; without it a second call during the reading would
    // start a second opening.
    work().opening = true;
    Background::run(
        this, "opening tracks to change",
        [history, chosen] {
            OpenedTracks out;
            for (const auto& entry : chosen) {
                const auto path = history->url(entry);
                const kit::FileRead read = kit::readWholeFile(path);
                if (!read) {
                    // One unreadable track fails the whole change, so tracks opened before it are
                    // dropped.
                    out.opened.clear();
                    out.failure = {entry, read.reason()};
                    return out;
                }
                auto opened = TrackEdit::open(read.bytes);
                if (!opened) {
                    out.opened.clear();
                    out.failure = {entry, opened.error().sentence()};
                    return out;
                }
                out.opened.push_back(
                    std::make_shared<const TrackEdit::OpenTrack>(std::move(*opened)));
            }
            return out;
        },
        [this, kind, chosen](Background::Value<OpenedTracks> value) {
            // Cleared before any return below, since startChange refuses to run while it is set.
            work().opening = false;
            if (!value || value->failure) {
                // When the job gave no value there is no failing entry to name, so the first
                // chosen one stands in for it in the message.
                const kit::HistoryEntry& entry = value ? value->failure->first : chosen.front();
                const std::string text = value ? value->failure->second : value.error().message;
                AppLog::error("changing tracks: " + entry.file + " could not be opened: " + text);
                model_.show(HistoryText::title(entry, model_.now()) +
                                " could not be opened to change: " + text,
                            true, std::nullopt);
                return;
            }
            // A change or a point edit may have begun while the files were read. That one stays
            // and the tracks just opened are dropped.
            if (changing()) return;
            TrackChange change;
            change.kind = kind;
            change.entries = chosen;
            change.opened = std::move(value->opened);
            const auto base = edit_text::nameBase(chosen.front());
            switch (kind) {
                case Kind::trim:
                    // The last index is inclusive: 10 points give 9. The max keeps a track without
                    // points at 0 instead of -1.
                    change.last = std::max<std::int64_t>(0, change.pointCount() - 1);
                    change.name = TrackEdit::defaultName(base, "trimmed");
                    break;
                case Kind::split:
                    change.at = edit_geometry::splitStart(change.track(0));
                    change.names = {TrackEdit::defaultName(base, "part 1"),
                                    TrackEdit::defaultName(base, "part 2")};
                    break;
                case Kind::join:
                    change.name = TrackEdit::defaultName(base, "joined");
                    break;
            }
            edit([&](Records& s) { s.trackChange = std::move(change); });
            // Must follow the edit above, because it reads the stored record. For a join its
            // result also carries the order used below.
            updateChangeWords();
            if (kind == Kind::join) {
                const TrackChange& open = *trackChange_;
                if (open.words && open.words->order &&
                    open.words->order->size() == open.entries.size()) {
                    const auto& order = *open.words->order;
                    // Every index is checked before it is used on entries and opened; one out of
                    // range leaves the tracks in the order they were chosen.
                    const bool valid = std::all_of(order.begin(), order.end(), [&](auto i) {
                        return i >= 0 && i < static_cast<std::int64_t>(open.entries.size());
                    });
                    if (valid) {
                        edit([&](Records& s) {
                            TrackChange& c = *s.trackChange;
                            // Reads come from c and writes go to this copy, since writing in place
                            // would overwrite entries that a later step still needs.
                            TrackChange moved = c;
                            for (std::size_t i = 0; i < order.size(); ++i) {
                                // order[i] is the old place of the track that moves to place i.
                                // For tracks A, B, C an order of 2, 0, 1 gives C, A, B. Entries
                                // and opened move together so that index i means the same track in
                                // both.
                                const auto from = static_cast<std::size_t>(order[i]);
                                moved.entries[i] = c.entries[from];
                                moved.opened[i] = c.opened[from];
                            }
                            c.entries = std::move(moved.entries);
                            c.opened = std::move(moved.opened);
                            // The proposed name was built from the first chosen entry, and another
                            // entry may be first now.
                            c.name = TrackEdit::defaultName(edit_text::nameBase(c.entries.front()),
                                                            "joined");
                        });
                        // The titles and notes behind the words follow the order of the entries,
                        // so the words are made again after the move.
                        updateChangeWords();
                    }
                }
            }
            const TrackChange& open = *trackChange_;
            std::size_t points = 0;
            for (std::size_t i = 0; i < open.opened.size(); ++i)
                points += open.track(i).points.size();
            AppLog::note(fmt::format("changing tracks: {} of {} opened ({} points)", kindName(kind),
                                     open.entries.size(), points));
        });
}

// Makes the words for the open change again from its range, cut, part names or track order. Call
// it after an edit to one of these, or changePreview goes on showing the old state.
void TrackEditing::updateChangeWords() {
    if (!trackChange_) return;
    const TrackChange& c = *trackChange_;
    if (c.opened.empty()) return;
    kit::CoreResult<TrackEdit::Words> words = [&]() -> kit::CoreResult<TrackEdit::Words> {
        switch (c.kind) {
            case Kind::trim:
                return TrackEdit::trimWords(*c.opened.front(), c.first, c.last);
            case Kind::split:
                return TrackEdit::splitWords(*c.opened.front(), c.at, c.names);
            case Kind::join:
                break;
        }
        // Only a join gets here. Titles and notes are built in the order of the entries, so they
        // line up with the tracks from rawTracks.
        std::vector<std::string> titles, notes;
        for (const auto& entry : c.entries) {
            titles.push_back(HistoryText::title(entry, model_.now()));
            notes.push_back(HistoryText::note(entry));
        }
        return TrackEdit::joinWords(rawTracks(c), titles, notes);
    }();
    if (!words) {
        AppLog::error("changing tracks: the sheet's words could not be made: " +
                      words.error().sentence());
        // Changes no record, but edit still passes the current state to the model's graph. The
        // words from the last good run stay in place.
        edit([](Records&) {});
        return;
    }
    edit([&](Records& s) { s.trackChange->words = std::move(*words); });
}

// Moves one handle by a number of points, backwards when negative, and holds it at its limit
// instead of refusing the step.
void TrackEditing::stepChange(ChangeHandle handle, std::int64_t by) {
    if (!trackChange_) return;
    edit([&](Records& s) {
        TrackChange& c = *s.trackChange;
        const std::int64_t n = c.pointCount();
        switch (handle) {
            case ChangeHandle::start:
                // The outer min has the last word, so the start stays before the end: with first
                // 3, last 5 and a step of 4, 7 is cut back to 4.
                c.first = std::min(c.last - 1, std::max<std::int64_t>(0, c.first + by));
                break;
            case ChangeHandle::end:
                // Held to the last point first and then kept after the start: with 10 points, last
                // 8 and a step of 5, 13 becomes 9.
                c.last = std::max(c.first + 1, std::min(n - 1, c.last + by));
                break;
            case ChangeHandle::cut:
                // The cut stays off both ends of the track: with 10 points it can be 1 to 8. Both
                // parts contain the cut point in the preview, so at 8 the second part still has
                // points 8 and 9.
                c.at = std::min(n - 2, std::max<std::int64_t>(1, c.at + by));
                break;
        }
    });
    updateChangeWords();
}

// Puts a handle on the track point nearest to a place on the map, under the same limits as
// stepChange. Without a nearest point nothing moves.
void TrackEditing::moveChange(ChangeHandle handle, Coordinate to) {
    if (!trackChange_ || trackChange_->opened.empty()) return;
    const TrackChange& c = *trackChange_;
    const auto& points = c.track(0).points;
    const auto nearest = edit_geometry::nearestPoint(points, to);
    if (!nearest) return;
    const std::int64_t h = *nearest;
    const auto n = static_cast<std::int64_t>(points.size());
    std::int64_t first = c.first, last = c.last, at = c.at;
    switch (handle) {
        case ChangeHandle::start:
            // The index already comes from the track's own points, so only the other handle has to
            // limit it.
            first = std::min(c.last - 1, h);
            break;
        case ChangeHandle::end:
            last = std::max(c.first + 1, h);
            break;
        case ChangeHandle::cut:
            at = std::min(n - 2, std::max<std::int64_t>(1, h));
            break;
    }
    // A drag gives many places that fall on the same point; leaving here avoids making the words
    // again for each of them.
    if (first == c.first && last == c.last && at == c.at) return;
    edit([&](Records& s) {
        s.trackChange->first = first;
        s.trackChange->last = last;
        s.trackChange->at = at;
    });
    updateChangeWords();
}

// Without a part this sets the single name used by trim and join; with one it sets that part's
// name of a split, counted from 0.
void TrackEditing::renameChange(const std::string& name, std::optional<std::int64_t> part) {
    if (!trackChange_) return;
    if (!part) {
        // The words are not made again, because trimWords and joinWords are not given this name.
        // splitWords does get the part names, hence the update below.
        edit([&](Records& s) { s.trackChange->name = name; });
        return;
    }
    // A split has two parts; another part names nothing.
    if (*part < 0 || *part >= static_cast<std::int64_t>(trackChange_->names.size())) return;
    edit([&](Records& s) { s.trackChange->names[static_cast<std::size_t>(*part)] = name; });
    updateChangeWords();
}

void TrackEditing::setChangeName(const std::string& name) { renameChange(name, std::nullopt); }

// Refused while a save is running, since the background job may already be adding tracks and
// "nothing saved" would not hold.
void TrackEditing::cancelChange() {
    if (!trackChange_ || trackChange_->saving) return;
    // Read before the reset, which destroys the record it comes from.
    const Kind kind = trackChange_->kind;
    edit([](Records& s) { s.trackChange.reset(); });
    AppLog::note("changing tracks: " + kindName(kind) + " cancelled; nothing saved");
}

// Builds the new files and adds them to the history in the background, then either closes the
// change and sets changeDone, or leaves it open with a failure text so it can be tried again. It
// does nothing while a save is running or while the words report a problem.
void TrackEditing::saveChange() {
    if (!trackChange_) return;
    if (trackChange_->saving) return;
    if (trackChange_->words && trackChange_->words->problem) return;
    auto history = model_.historyKeeper().trackHistory();
    if (!history) return;
    edit([](Records& s) {
        s.trackChange->saving = true;
        s.trackChange->failed.reset();
    });
    // The job works on this copy, so edits made during the save do not reach it. The copied shared
    // pointers also keep the opened tracks alive if the record goes away.
    const TrackChange change = *trackChange_;
    const std::string name =
        edit_text::cleaned(change.name, change.kind == Kind::join ? "Joined" : "Trimmed");
    const std::vector<std::string> names = {
        edit_text::cleaned(change.names.size() > 0 ? change.names[0] : std::string(), "Part 1"),
        edit_text::cleaned(change.names.size() > 1 ? change.names[1] : std::string(), "Part 2")};
    // A retry of a split whose first part is kept already adds only the second.
    const bool secondOnly = change.kind == Kind::split && change.keptPart &&
                            change.keptPart->at == change.at && change.keptPart->names == names;
    std::vector<std::string> madeFrom;
    for (const auto& entry : change.entries) madeFrom.push_back(entry.id);
    // Taken once, so both parts of a split carry the same time.
    const AppModel::SystemTime stamp = model_.now();
    Background::run(
        this, "saving a changed track",
        [history, change, name, names, secondOnly, madeFrom, stamp] {
            SavedChange saved;
            // All files are built in memory before the first is added, so a failure to build
            // leaves nothing new in the history.
            kit::CoreResult<std::vector<TrackEdit::Bytes>> files = [&] {
                using Files = kit::CoreResult<std::vector<TrackEdit::Bytes>>;
                switch (change.kind) {
                    case Kind::trim: {
                        auto file = TrackEdit::trim(*change.opened.front(), change.first,
                                                    change.last, name);
                        if (!file) return Files(file.error());
                        return Files(std::vector<TrackEdit::Bytes>{std::move(*file)});
                    }
                    case Kind::split:
                        return TrackEdit::split(*change.opened.front(), change.at, names);
                    case Kind::join:
                        break;
                }
                auto file = TrackEdit::join(rawTracks(change), name);
                if (!file) return Files(file.error());
                return Files(std::vector<TrackEdit::Bytes>{std::move(*file)});
            }();
            if (!files) {
                saved.failure = files.error().sentence();
            } else {
                // A split always builds both files; a retry that needs only the second skips index
                // 0.
                for (std::size_t i = secondOnly ? 1 : 0; i < files->size(); ++i) {
                    // Waits for each add to finish, which keeps part 1 ahead of part 2 and lets a
                    // failure stop the loop before the next one.
                    auto added = history->addMade(std::move((*files)[i]), madeFrom, stamp).get();
                    if (auto* entry = std::get_if<kit::HistoryEntry>(&added)) {
                        saved.added.push_back(std::move(*entry));
                    } else {
                        saved.failure = std::get<kit::BridgeError>(added).what();
                        break;
                    }
                }
            }
            // Read after a failure too, because the first part of a split may have been added by
            // then.
            saved.entries = history->entries().get();
            saved.groups = history->groups().get();
            return saved;
        },
        [this, change, names, secondOnly](Background::Value<SavedChange> value) {
            SavedChange saved = value ? std::move(*value) : SavedChange{};
            if (!value) saved.failure = value.error().message;
            // Entries and groups are replaced together or not at all, so the two do not come from
            // different reads.
            if (saved.entries && saved.groups)
                model_.historyKeeper().edit([&](HistoryState& s) {
                    s.history = *saved.entries;
                    s.historyGroups = *saved.groups;
                });
            // The part kept by the earlier try was not added in this run. Putting it in front
            // makes a finished retry count and select two tracks, and makes a retry that fails
            // again hold one, so keptPart is stored once more below.
            if (secondOnly && change.keptPart)
                saved.added.insert(saved.added.begin(), change.keptPart->entry);
            // The change the save belongs to, if it is still the open one.
            const bool same = trackChange_ && trackChange_->opened == change.opened;
            if (saved.failure) {
                AppLog::error("changing tracks: " + kindName(change.kind) +
                              " not saved: " + *saved.failure);
                // Trim and join make a single file, so a failure with something already added can
                // only be a split that kept its first part.
                const std::string sentence =
                    "The new track could not be kept: " + *saved.failure + ". " +
                    (saved.added.empty() ? "Nothing was saved."
                                         : "The first part was saved; the second was not.") +
                    " The original is untouched.";
                if (same)
                    edit([&](Records& s) {
                        s.trackChange->saving = false;
                        s.trackChange->failed = sentence;
                        // Remembers the cut and names this part was made with, which the next
                        // saveChange compares to decide whether it can be reused.
                        if (change.kind == Kind::split && saved.added.size() == 1)
                            s.trackChange->keptPart =
                                TrackChange::KeptPart{change.at, names, saved.added.front()};
                    });
                if (!saved.added.empty()) model_.historyKeeper().selectHistory(saved.added);
                model_.historyKeeper().loadHistory();
                return;
            }
            const std::string title =
                change.entries.empty() ? std::string("the track")
                                       : HistoryText::title(change.entries.front(), model_.now());
            ChangeDone done;
            const auto count = change.entries.size();
            switch (change.kind) {
                case Kind::trim:
                case Kind::split:
                    done.title = change.kind == Kind::trim ? "SAVED AS A NEW TRACK"
                                                           : "SAVED AS 2 NEW TRACKS";
                    done.text = "The original, " + title + ", is still here, just below.";
                    done.action = "TRASH THE ORIGINAL";
                    break;
                case Kind::join:
                    done.title = "JOINED INTO A NEW TRACK";
                    done.text = fmt::format("The {} originals are still here, below.", count);
                    done.action = fmt::format("TRASH THE {} ORIGINALS", count);
                    break;
            }
            // Only the ids are kept; trashOriginals looks the entries up again when it is asked
            // to.
            for (const auto& entry : change.entries) done.originals.push_back(entry.id);
            edit([&](Records& s) {
                // Another change opened in the meantime is left alone, while the note about this
                // save is shown either way.
                if (same) s.trackChange.reset();
                s.changeDone = std::move(done);
            });
            model_.historyKeeper().openHistoryMonthsOf(change.entries);
            AppLog::note(fmt::format("changing tracks: {} saved as {} new track{}",
                                     kindName(change.kind), saved.added.size(),
                                     saved.added.size() == 1 ? "" : "s"));
            model_.historyKeeper().selectHistory(saved.added);
            model_.historyKeeper().loadHistory();
        });
}

// Removes the tracks the last saved change was made from. Originals that have left the history
// since then are passed over.
void TrackEditing::trashOriginals() {
    if (!changeDone_) return;
    // Copied out first, because the reset below destroys the list. Resetting before the removal
    // also makes a second call return at once.
    const std::set<std::string> ids(changeDone_->originals.begin(), changeDone_->originals.end());
    std::vector<kit::HistoryEntry> found;
    for (const auto& entry : model_.historyKeeper().state().history)
        if (ids.count(entry.id)) found.push_back(entry);
    edit([](Records& s) { s.changeDone.reset(); });
    if (!found.empty()) model_.historyKeeper().removeFromHistory(std::move(found));
}

// Tells where an entry came from, or gives nothing when it records no source. Three sources give
// "Joined from 3 tracks."; a single one is looked up in the history to name it.
std::optional<std::string> TrackEditing::madeFromText(const kit::HistoryEntry& entry) const {
    if (!entry.madeFrom || entry.madeFrom->empty()) return std::nullopt;
    if (entry.madeFrom->size() > 1)
        return fmt::format("Joined from {} tracks.", entry.madeFrom->size());
    for (const auto& other : model_.historyKeeper().state().history)
        if (other.id == entry.madeFrom->front())
            return "Made from " + HistoryText::title(other, model_.now()) + ".";
    // The source id is still recorded on the entry, but no entry in the loaded history has it.
    return std::string("Made from a track no longer in the history.");
}

// Turns the open change and its words into what the map and card show. There is no preview until
// updateChangeWords has succeeded once.
std::optional<Preview> TrackEditing::changePreview() const {
    if (!trackChange_) return std::nullopt;
    const TrackChange& c = *trackChange_;
    if (!c.words || c.opened.empty()) return std::nullopt;
    const TrackEdit::Words& w = *c.words;
    Preview p;
    p.title = w.cardTitle;
    p.caption = w.cardText;
    std::vector<Preview::Figure> figures;
    for (const auto& f : w.cardFigures) figures.push_back({f.value, f.unit});
    p.figures = std::move(figures);
    p.strip = Preview::Strip{w.strip, w.stripText, w.problem.has_value()};
    for (const auto& tag : w.tags) {
        // A tag can be dragged only if its title is one of these three, matched exactly, so a
        // change to the wording in TrackEdit must be made here too. Other tags carry no handle.
        std::optional<std::int64_t> handle;
        if (tag.title == "START") handle = static_cast<std::int64_t>(ChangeHandle::start);
        if (tag.title == "END") handle = static_cast<std::int64_t>(ChangeHandle::end);
        if (tag.title == "CUT HERE") handle = static_cast<std::int64_t>(ChangeHandle::cut);
        p.editTags.push_back(MapEditTag{tag.title, tag.text, tag.coordinate(), handle});
    }
    const auto& points = c.track(0).points;
    const auto n = static_cast<std::int64_t>(points.size());
    // Both ends are inclusive and are clamped to the track. With no points, from becomes 0 and to
    // becomes -1, so the loop does not run and the line is empty.
    const auto line = [&](std::int64_t from, std::int64_t to) {
        std::vector<Coordinate> out;
        from = std::clamp<std::int64_t>(from, 0, n);
        to = std::clamp<std::int64_t>(to, -1, n - 1);
        for (std::int64_t i = from; i <= to; ++i)
            out.push_back(points[static_cast<std::size_t>(i)].coordinate());
        return out;
    };
    switch (c.kind) {
        case Kind::trim:
            // The kept stretch is the line itself, and the whole track goes along as the reference
            // behind it.
            p.line = line(c.first, c.last);
            p.reference = line(0, n - 1);
            break;
        case Kind::split: {
            p.quiet = true;
            // The distance at the cut point is the length of part 1, and the rest of the track's
            // length goes to part 2: a cut at 5 km on a 12 km track gives 5 and 7.
            const double cutKm =
                c.at >= 0 && c.at < n ? points[static_cast<std::size_t>(c.at)].km : 0;
            p.members.push_back(
                {"part1", c.names.size() > 0 ? c.names[0] : std::string(), line(0, c.at), cutKm});
            // Starts at the same point where part 1 ends, so the two drawn lines meet without a
            // gap.
            p.members.push_back({"part2", c.names.size() > 1 ? c.names[1] : std::string(),
                                 line(c.at, n - 1), c.track(0).km - cutKm});
            break;
        }
        case Kind::join:
            p.quiet = true;
            // Entry i and track i belong together; stopping at the shorter list keeps both lookups
            // in range.
            for (std::size_t i = 0; i < c.entries.size() && i < c.opened.size(); ++i) {
                std::vector<Coordinate> all;
                for (const auto& point : c.track(i).points) all.push_back(point.coordinate());
                p.members.push_back({c.entries[i].id, HistoryText::shortDay(c.entries[i].start),
                                     std::move(all), c.track(i).km});
            }
            break;
    }
    return p;
}

}  // namespace pathwright::app
