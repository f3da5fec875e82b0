// SPDX-License-Identifier: GPL-3.0-or-later
#include <fmt/format.h>

#include <algorithm>

#include "async/background.h"
#include "history/track_history.h"
#include "log/app_log.h"
#include "state/app_model.h"
#include "state/distance_text.h"
#include "state/edit/edit_geometry.h"
#include "state/edit/edit_text.h"
#include "state/edit/edit_work.h"
#include "state/edit/track_editing.h"
#include "state/history/history_keeper.h"
#include "state/history/history_text.h"
#include "support/file_read.h"

namespace pathwright::app {

using kit::AppLog;
namespace PointEdit = kit::PointEdit;

namespace {

// Runs a point edit of a history track from opening to saving. Reading, stepping, placing and
// writing happen in background tasks, whose callbacks check what is open by then before they
// change the records. Each new view of the points raises viewGeneration in the shared Work; the
// table, index, drawn points and words kept there carry that number and the editor's address, so
// outdated ones no longer match. Steps wait in a queue and run one at a time, while pointer moves
// go through hoverPoints, which asks for a faster index by way of prepareHover and placeForHover.
struct OpenedEdit {
    std::shared_ptr<const PointEdit::Editor> editor;
    PointEdit::View view;
    std::shared_ptr<const edit_geometry::TrackTable> table;
    std::optional<std::string> failure;
};

// A step's new view with the table of its points, made beside it off the main thread.
struct SteppedEdit {
    kit::CoreResult<PointEdit::View> view;
    std::shared_ptr<const edit_geometry::TrackTable> table;
};

// A refusal by the history still comes with entries and groups, as they are read after the
// attempt; a failed write leaves everything but failure empty.
struct SavedEdit {
    std::optional<kit::HistoryEntry> added;
    std::optional<std::string> failure;
    std::optional<std::vector<kit::HistoryEntry>> entries;
    std::optional<std::vector<kit::HistoryGroup>> groups;
};

// Searches from the start again after each removal, so "12 POINTS" without " POINTS" becomes "12".
// The part must not be empty: an empty string is found every time and the loop would not end.
std::string stripped(std::string text, const std::string& part) {
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part))
        text.erase(at, part.size());
    return text;
}

}  // namespace

// Does nothing unless exactly one entry is chosen, changing() is false and no opening is under
// way. The opening flag goes up before the task starts and comes down first in its callback, so a
// failed opening does not block the next one.
void TrackEditing::startPointEdit() {
    if (changing() || work().opening) return;
    const std::vector<kit::HistoryEntry> chosen = model_.historyKeeper().chosenHistory();
    if (chosen.size() != 1) return;
    auto history = model_.historyKeeper().trackHistory();
    if (!history) return;
    edit([](Records& s) { s.changeDone.reset(); });
    work().opening = true;
    const kit::HistoryEntry entry = chosen.front();
    Background::run(
        this, "opening a track to edit its points",
        [history, entry] {
            OpenedEdit out;
            const kit::FileRead read = kit::readWholeFile(history->url(entry));
            if (!read) {
                out.failure = read.reason();
                return out;
            }
            auto opened = PointEdit::Editor::open(read.bytes);
            if (!opened) {
                out.failure = opened.error().sentence();
                return out;
            }
            // The view moves into out first because the table is built from out.view.points.
            out.view = std::move(opened->view);
            out.table = std::make_shared<const edit_geometry::TrackTable>(out.view.points);
            out.editor = std::make_shared<const PointEdit::Editor>(std::move(opened->editor));
            return out;
        },
        [this, entry](Background::Value<OpenedEdit> value) {
            work().opening = false;
            // Three cases end here: the task itself failed, the file could not be read or opened
            // as a track, or no editor came back.
            if (!value || value->failure || !value->editor) {
                const std::string text = !value           ? value.error().message
                                         : value->failure ? *value->failure
                                                          : std::string("the edit was not opened");
                AppLog::error("editing points: " + entry.file + " could not be opened: " + text);
                model_.show(HistoryText::title(entry, model_.now()) +
                                " could not be opened to edit: " + text,
                            true, std::nullopt);
                return;
            }
            // Asked again because something else may have opened while the file was being read;
            // the newly opened editor is then dropped.
            if (changing()) return;
            PointEditing opened;
            opened.entry = entry;
            opened.handle = std::move(value->editor);
            opened.view = std::move(value->view);
            opened.name = kit::TrackEdit::defaultName(edit_text::nameBase(entry), "edited");
            const std::size_t points = opened.view.points.size();
            // The generation rises before keepTable, which stamps the table with the current
            // number. The handle's address is also taken before opened is moved into the records.
            ++work().viewGeneration;
            keepTable(std::move(value->table), opened.handle.get());
            edit([&](Records& s) { s.pointEditing = std::move(opened); });
            AppLog::note(fmt::format("editing points: {} opened ({} points)", entry.file, points));
        });
}

// All changes to the points come through here. The word names the step in the log; a step without
// an open edit, or an empty function, is dropped.
void TrackEditing::applyPointEdit(const std::string& word, PointStep step) {
    if (!pointEditing_ || !step) return;
    work().steps.emplace_back(word, std::move(step));
    runNextPointStep();
}

// Counts the waiting steps and the one under way, which has already left the queue: two waiting
// and one running give 3.
std::size_t TrackEditing::pointStepsRunning() const {
    const Work& w = work();
    return w.steps.size() + (w.stepRunning ? 1 : 0);
}

// Starts the oldest waiting step if none is running. Its callback calls this method again, so the
// queue drains itself in order; if the edit has closed meanwhile, the remaining steps are thrown
// away.
void TrackEditing::runNextPointStep() {
    Work& w = work();
    if (w.stepRunning || w.steps.empty()) return;
    if (!pointEditing_) {
        w.steps.clear();
        return;
    }
    auto [word, step] = std::move(w.steps.front());
    w.steps.pop_front();
    w.stepRunning = true;
    // This copy keeps the editor open while the step runs, even if the edit is left. It also keeps
    // the address from being reused, so comparing handles in the callback reliably tells whether
    // the same edit is still open.
    auto editor = pointEditing_->handle;
    // A step on a long track takes the core tens of milliseconds: off the main thread, one at
    // a time, in the order asked.
    Background::run(
        this, "editing points: " + word,
        [editor, step = std::move(step)] {
            SteppedEdit out{step(*editor), nullptr};
            if (out.view)
                out.table = std::make_shared<const edit_geometry::TrackTable>(out.view->points);
            return out;
        },
        [this, editor, word = word](Background::Value<SteppedEdit> value) {
            work().stepRunning = false;
            if (pointEditing_ && pointEditing_->handle == editor) {
                if (value && value->view) {
                    ++work().viewGeneration;
                    keepTable(std::move(value->table), editor.get());
                    // The choice, anchor, hover and drag hold indices into the old points, and
                    // addAt a place between them, so none may outlive the view they were made for.
                    edit([&](Records& s) {
                        PointEditing& e = *s.pointEditing;
                        e.view = std::move(*value->view);
                        e.chosen.reset();
                        e.anchor.reset();
                        e.hover.reset();
                        e.addAt.reset();
                        e.dragging.reset();
                        e.leaving = false;
                    });
                } else {
                    const std::string text =
                        !value ? value.error().message : value->view.error().sentence();
                    AppLog::error("editing points: " + word + " failed: " + text);
                    // The view stays as it was; dropping the drag lets the preview draw the point
                    // at its old place again.
                    edit([](Records& s) { s.pointEditing->dragging.reset(); });
                }
            }
            // Goes on after a failure or a closed edit too, since otherwise the waiting steps
            // would stay in the queue until another was asked for.
            runNextPointStep();
        });
}

void TrackEditing::movePoint(std::int64_t index, Coordinate to) {
    applyPointEdit("moving a point",
                   [index, to](const PointEdit::Editor& e) { return e.move(index, to); });
}

void TrackEditing::addPoint(std::int64_t after, Coordinate at) {
    applyPointEdit("adding a point",
                   [after, at](const PointEdit::Editor& e) { return e.add(after, at); });
}

// The range is copied into the step because the records' own choice is cleared whenever a step
// succeeds.
void TrackEditing::deleteChosenPoints() {
    if (!pointEditing_ || !pointEditing_->chosen) return;
    const auto [first, last] = *pointEditing_->chosen;
    applyPointEdit("deleting points", [first = first, last = last](const PointEdit::Editor& e) {
        return e.deletePoints(first, last);
    });
}

void TrackEditing::undoPoints() {
    applyPointEdit("undo", [](const PointEdit::Editor& e) { return e.undo(); });
}

void TrackEditing::redoPoints() {
    applyPointEdit("redo", [](const PointEdit::Editor& e) { return e.redo(); });
}

// A plain choice sets the anchor and an extended one leaves it, so the run can swing around it:
// choosing 7, then extending to 3, gives 3 to 7, and extending to 10 next gives 7 to 10. Extending
// without an anchor acts as a plain choice.
void TrackEditing::choosePoint(std::int64_t index, bool extend) {
    if (!pointEditing_) return;
    edit([&](Records& s) {
        PointEditing& e = *s.pointEditing;
        if (extend && e.anchor) {
            e.chosen = PointEditing::Range{std::min(index, *e.anchor), std::max(index, *e.anchor)};
        } else {
            e.chosen = PointEditing::Range{index, index};
            e.anchor = index;
        }
    });
}

// Acts on what the last hoverPoints call stored, as a click brings no position. A hovered point
// comes before a place to add one, and extend matters only for the former; with neither, the
// choice is cleared.
void TrackEditing::clickPoints(bool extend) {
    if (!pointEditing_) return;
    const PointEditing& e = *pointEditing_;
    if (e.hover) {
        choosePoint(*e.hover, extend);
    } else if (e.addAt) {
        addPoint(e.addAt->after, e.addAt->at);
    } else {
        clearChosenPoints();
    }
}

namespace {

// Compares a key field by field against a span, which spares copying the drawn points into a new
// key on every pointer move. The four-iterator std::equal also rejects lists of different length.
template <class Key>
bool sameView(const Key& a, const void* editor, std::uint64_t generation, std::uint64_t view,
              std::span<const std::int64_t> shown) {
    return a.editor == editor && a.generation == generation && a.view == view &&
           std::equal(shown.begin(), shown.end(), a.shown.begin(), a.shown.end());
}

}  // namespace

// Picks the quickest lookup that fits the current points: the index placed for this very view,
// then the run table, then a full scan. In each, a place to add a point is sought only when no
// point is hovered. During a drag the hover stays as it is.
void TrackEditing::hoverPoints(QPointF at, std::span<const std::int64_t> shown,
                               const edit_geometry::Screen& screen,
                               std::optional<std::uint64_t> viewKey) {
    if (!pointEditing_ || pointEditing_->dragging) return;
    const PointEditing& e = *pointEditing_;
    const auto& points = e.view.points;
    std::optional<std::int64_t> hover;
    std::optional<PointEditing::AddAt> addAt;
    Work& w = work();
    // The index is stored together with its key, so a matching key also means that w.index holds a
    // value.
    const bool indexed = viewKey && w.indexKey &&
                         sameView(*w.indexKey, e.handle.get(), w.viewGeneration, *viewKey, shown);
    const bool tabled =
        w.table && w.tableEditor == e.handle.get() && w.tableGeneration == w.viewGeneration;
    if (indexed) {
        hover = w.index->hovered(at);
        if (!hover) addAt = w.index->addPosition(points, at);
    } else if (tabled && screen.goesBack()) {
        hover = w.table->hovered(points, shown, at, screen);
        if (!hover) addAt = w.table->addPosition(points, at, screen);
        if (viewKey) prepareHover(shown, screen, *viewKey);
    } else {
        // Placing the whole track here would hold this move for milliseconds: the scan answers
        // until the placing made off the main thread comes.
        hover = edit_geometry::hoveredPoint(points, shown, at, screen);
        if (!hover) addAt = edit_geometry::addPosition(points, at, screen);
        if (viewKey) prepareHover(shown, screen, *viewKey);
    }
    // Only these two change here, so comparing them is comparing the edit.
    if (hover == e.hover && addAt == e.addAt) return;
    edit([&](Records& s) {
        s.pointEditing->hover = hover;
        s.pointEditing->addAt = addAt;
    });
}

// Records which view should be placed next and starts the rest timer. It returns early when that
// view is already placed or asked for; without this, each pointer move would cancel the task and
// put the placing off again.
void TrackEditing::prepareHover(std::span<const std::int64_t> shown, edit_geometry::Screen screen,
                                std::uint64_t viewKey) {
    if (!pointEditing_ || !screen) return;
    Work& w = work();
    const void* editor = pointEditing_->handle.get();
    if (w.indexKey && sameView(*w.indexKey, editor, w.viewGeneration, viewKey, shown)) return;
    if (w.indexAsked && sameView(w.indexAsked->key, editor, w.viewGeneration, viewKey, shown))
        return;
    w.indexAsked = Work::IndexAsk{
        {editor, w.viewGeneration, viewKey, std::vector<std::int64_t>(shown.begin(), shown.end())},
        std::move(screen)};
    // A newer view drops the placing under way for the older one.
    w.indexTask.cancel();
    // Starting a running QTimer restarts its interval, so a view that keeps changing keeps
    // delaying the placing.
    w.indexRest.start();
}

// Stamps the table with the current generation, so viewGeneration must be raised before the call;
// otherwise the table would never match the view it was made for.
void TrackEditing::keepTable(std::shared_ptr<const edit_geometry::TrackTable> table,
                             const void* editor) {
    Work& w = work();
    w.table = std::move(table);
    w.tableEditor = editor;
    w.tableGeneration = w.viewGeneration;
}

// Leaves the drawn points out of the comparison, unlike sameView, so hoverPoints may still pass
// over the index when another set of points is drawn.
bool TrackEditing::hoverPrepared(std::uint64_t viewKey) const {
    const Work& w = work();
    return w.indexKey && w.indexKey->view == viewKey && pointEditing_ &&
           w.indexKey->editor == pointEditing_->handle.get() &&
           w.indexKey->generation == w.viewGeneration;
}

// Turns the recorded ask into a background task that builds the index. An ask made for another
// editor or an older generation is dropped, as its drawn indices belong to points that are gone.
void TrackEditing::placeForHover() {
    Work& w = work();
    if (!w.indexAsked || !pointEditing_) return;
    const PointEditing& e = *pointEditing_;
    if (w.indexAsked->key.editor != e.handle.get() ||
        w.indexAsked->key.generation != w.viewGeneration) {
        w.indexAsked.reset();
        return;
    }
    // The records' points may be replaced by a step while the placing runs: it reads its copy.
    if (!w.pointsCopy || w.pointsCopyEditor != e.handle.get() ||
        w.pointsCopyGeneration != w.viewGeneration) {
        w.pointsCopy = std::make_shared<const std::vector<kit::TrackEdit::Point>>(e.view.points);
        w.pointsCopyEditor = e.handle.get();
        w.pointsCopyGeneration = w.viewGeneration;
    }
    auto points = w.pointsCopy;
    auto key = w.indexAsked->key;
    auto screen = w.indexAsked->screen;
    w.indexTask.start(
        this,
        [points, shown = key.shown, screen = std::move(screen)](
            const std::stop_token& stop) -> std::optional<edit_geometry::ScreenIndex> {
            // Looked at once, before the work starts: a placing that has begun runs to its end.
            if (stop.stop_requested()) return std::nullopt;
            return edit_geometry::ScreenIndex(*points, shown, screen);
        },
        [this, key](Background::Value<std::optional<edit_geometry::ScreenIndex>> value) {
            Work& done = work();
            // Cleared only if it is still this ask; a newer one made in the meantime must stay for
            // its own placing.
            if (done.indexAsked && done.indexAsked->key == key) done.indexAsked.reset();
            // A step or a closed edit may have overtaken the task, and an index over the old
            // points would then answer with wrong indices.
            if (!value || !*value || !pointEditing_ || key.editor != pointEditing_->handle.get() ||
                key.generation != done.viewGeneration)
                return;
            done.index = std::move(**value);
            done.indexKey = key;
        });
}

// Thins again only when the editor, generation, choice or scale differs from the last call. The
// changed points need no place in the key, since they arrive with the view and its generation.
ShownPoints TrackEditing::shownPoints(double pointsPerDegree) const {
    if (!pointEditing_) return {{}, 1};
    const PointEditing& e = *pointEditing_;
    Work& w = work();
    const Work::ShownKey key{e.handle.get(), w.viewGeneration, e.chosen, pointsPerDegree};
    if (w.shownKey != key) {
        // A zoom thins anew on every frame: the table spares the cosines.
        const bool tabled =
            w.table && w.tableEditor == e.handle.get() && w.tableGeneration == w.viewGeneration;
        w.shown =
            tabled ? w.table->shownPoints(e.view.points, e.view.changed, e.chosen, pointsPerDegree)
                   : edit_geometry::shownPoints(e.view.points, e.view.changed, e.chosen,
                                                pointsPerDegree);
        w.shownKey = key;
    }
    return w.shown;
}

// Without force, an edit with changes is only marked as leaving and stays open; one without
// changes closes at once. An edit being saved cannot be left.
void TrackEditing::cancelPointEdit(bool force) {
    if (!pointEditing_ || pointEditing_->saving) return;
    const std::size_t changes = pointEditing_->view.changes.size();
    if (force || changes == 0) {
        edit([](Records& s) { s.pointEditing.reset(); });
        // A step already running is not stopped, but its callback finds the handle gone and
        // ignores the result.
        work().steps.clear();
        AppLog::note(fmt::format("editing points: left without saving ({} changes)", changes));
        return;
    }
    edit([](Records& s) { s.pointEditing->leaving = true; });
}

// Writes the edit as a new track and leaves the original in place. The saving flag blocks a second
// save and cancelPointEdit until the callback either closes the edit or clears the flag along with
// a reason.
void TrackEditing::savePointEdit() {
    if (!pointEditing_ || pointEditing_->saving) return;
    auto history = model_.historyKeeper().trackHistory();
    if (!history) return;
    edit([](Records& s) {
        s.pointEditing->saving = true;
        s.pointEditing->failed.reset();
    });
    const PointEditing& e = *pointEditing_;
    auto editor = e.handle;
    const kit::HistoryEntry entry = e.entry;
    const std::size_t changes = e.view.changes.size();
    const std::string name = edit_text::cleaned(e.name, "Edited");
    const AppModel::SystemTime stamp = model_.now();
    Background::run(
        this, "saving an edited track",
        [history, editor, entry, name, stamp] {
            SavedEdit saved;
            auto file = editor->write(name);
            if (!file) {
                saved.failure = file.error().sentence();
                return saved;
            }
            // The get() calls wait for the history's answers, which belongs in this task and not
            // on the main thread.
            auto added = history->addMade(std::move(*file), {entry.id}, stamp).get();
            if (auto* made = std::get_if<kit::HistoryEntry>(&added))
                saved.added = std::move(*made);
            else
                saved.failure = std::get<kit::BridgeError>(added).what();
            saved.entries = history->entries().get();
            saved.groups = history->groups().get();
            return saved;
        },
        [this, editor, entry, changes](Background::Value<SavedEdit> value) {
            SavedEdit saved = value ? std::move(*value) : SavedEdit{};
            if (!value) saved.failure = value.error().message;
            // Gives every unsuccessful outcome a reason, so past the failure branch saved.added is
            // sure to hold the entry that is used below.
            if (!saved.failure && !saved.added) saved.failure = "it was not kept";
            if (saved.entries && saved.groups)
                model_.historyKeeper().edit([&](HistoryState& s) {
                    s.history = *saved.entries;
                    s.historyGroups = *saved.groups;
                });
            // Worked out before the records change: once the edit is reset, the handles could no
            // longer be compared, yet the steps must still be cleared further down.
            const bool same = pointEditing_ && pointEditing_->handle == editor;
            if (saved.failure) {
                AppLog::error("editing points: not saved: " + *saved.failure);
                if (same)
                    edit([&](Records& s) {
                        s.pointEditing->saving = false;
                        s.pointEditing->failed =
                            "The new track could not be kept: " + *saved.failure +
                            ". Nothing was saved; the original is untouched.";
                    });
                return;
            }
            edit([&](Records& s) {
                if (same) s.pointEditing.reset();
                s.changeDone =
                    ChangeDone{"SAVED AS A NEW TRACK",
                               "The original, " + HistoryText::title(entry, model_.now()) +
                                   ", is still here, just below.",
                               "TRASH THE ORIGINAL",
                               {entry.id}};
            });
            model_.historyKeeper().openHistoryMonthsOf({entry});
            if (same) work().steps.clear();
            model_.historyKeeper().selectHistory({*saved.added});
            AppLog::note(fmt::format("editing points: saved as {} ({} changes)", saved.added->file,
                                     changes));
            model_.historyKeeper().loadHistory();
        });
}

// Asks the editor for texts only when the editor, view, choice or hover has changed, as paints
// call for them often. The reference points into the cache, so its content changes with the next
// call that finds a different key.
const PointWords& TrackEditing::pointWords() const {
    static const PointWords none;
    if (!pointEditing_) return none;
    const PointEditing& e = *pointEditing_;
    Work& w = work();
    const Work::WordsKey key{e.handle.get(), w.viewGeneration, e.chosen, e.hover};
    if (w.wordsKey != key) {
        const kit::PointEdit::Words words = e.handle->words(e.chosen, e.hover);
        w.words = PointWords{words.chosen, words.point};
        w.wordsKey = key;
    }
    return w.words;
}

// Builds the map's preview from the current view, with the dragged point drawn at the pointer; the
// view itself changes only when a step succeeds.
std::optional<Preview> TrackEditing::pointPreview() const {
    if (!pointEditing_) return std::nullopt;
    const PointEditing& e = *pointEditing_;
    Preview p;
    p.title = HistoryText::title(e.entry, model_.now());
    p.caption = e.view.cardText;
    p.line.reserve(e.view.points.size());
    for (const auto& point : e.view.points) p.line.push_back(point.coordinate());
    // The index is checked against the line before use: with 5 points, 0 to 4 move a point and
    // anything else is ignored.
    if (e.dragging && e.dragging->index >= 0 &&
        e.dragging->index < static_cast<std::int64_t>(p.line.size()))
        p.line[static_cast<std::size_t>(e.dragging->index)] = e.dragging->at;
    p.figures = std::vector<Preview::Figure>{{app::roadbookKm(e.view.km).toStdString(), "KM"},
                                             {stripped(e.view.bandRight, " POINTS"), "POINTS"}};
    std::string text;
    if (e.chosen)
        text = "click a point, then Shift-click another: every point between them is chosen";
    else if (pointsEvery_ < 2)
        text = "every point is shown at this zoom";
    else
        text = fmt::format("1 point in {} shown \u00b7 zoom in to see every one", pointsEvery_);
    p.strip = Preview::Strip{"EDITING POINTS", text, false};
    return p;
}

void TrackEditing::setPointName(const std::string& name) {
    if (!pointEditing_) return;
    edit([&](Records& s) { s.pointEditing->name = name; });
}

// The anchor goes with the choice, so the next extended click starts a new run.
void TrackEditing::clearChosenPoints() {
    if (!pointEditing_) return;
    if (!pointEditing_->chosen && !pointEditing_->anchor) return;
    edit([](Records& s) {
        s.pointEditing->chosen.reset();
        s.pointEditing->anchor.reset();
    });
}

void TrackEditing::setLeaving(bool leaving) {
    if (!pointEditing_ || pointEditing_->leaving == leaving) return;
    edit([&](Records& s) { s.pointEditing->leaving = leaving; });
}

void TrackEditing::setDragging(std::optional<PointEditing::Dragging> dragging) {
    if (!pointEditing_ || pointEditing_->dragging == dragging) return;
    edit([&](Records& s) { s.pointEditing->dragging = dragging; });
}

// Works without an open edit too, as the value lives beside the point edit in the records.
void TrackEditing::setPointsEvery(std::int64_t every) {
    if (pointsEvery_ == every) return;
    edit([&](Records& s) { s.pointsEvery = every; });
}

}  // namespace pathwright::app
