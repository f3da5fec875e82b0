// SPDX-License-Identifier: GPL-3.0-or-later
#include "panels/edit/edit_pictures.h"

#include <QCoreApplication>
#include <QThread>
#include <algorithm>
#include <functional>

#include "state/app_model.h"
#include "state/edit/track_editing.h"

namespace pathwright::app {

namespace {

// Looks up to 200 times, 20 ms apart, turning the event loop between looks.
bool waitUntil(const std::function<bool()>& done) {
    // Events are handled before each look so that results queued for this thread can arrive. The
    // sleeps add up to about 4 seconds at most, after which the caller goes on without the result.
    for (int look = 0; look < 200; ++look) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (done()) return true;
        QThread::msleep(20);
    }
    return done();
}

// Each word goes a stage further: "points" stops once the edit is open, "pointsrun" after choosing
// a run, "pointsdone" after a delete and a move, and "pointsleave" then also calls
// cancelPointEdit.
void preparePoints(AppModel& model, const std::string& word) {
    TrackEditing::of(model).startPointEdit();
    waitUntil([&] { return TrackEditing::of(model).pointEditing().has_value(); });
    if (word == "points") return;
    const auto& edit = TrackEditing::of(model).pointEditing();
    // An edit that did not open in time counts as 0 points and ends at the next check.
    const auto c = edit ? static_cast<std::int64_t>(edit->view.points.size()) : 0;
    // With 41 points the run goes from 13 to 27, 15 points well inside the track.
    if (c < 41) return;
    TrackEditing::of(model).choosePoint(c / 3, false);
    TrackEditing::of(model).choosePoint(c / 3 + 14, true);
    if (word == "pointsrun") return;
    TrackEditing::of(model).deleteChosenPoints();
    waitUntil([&] { return TrackEditing::of(model).pointStepsRunning() == 0; });
    // The index comes from the count before the delete, so it is checked against the shortened
    // list before use.
    const auto t = c / 2;
    if (const auto& after = TrackEditing::of(model).pointEditing();
        after && t < static_cast<std::int64_t>(after->view.points.size())) {
        const auto& point = after->view.points[static_cast<std::size_t>(t)];
        TrackEditing::of(model).movePoint(t, {point.lat + 0.0004, point.lon});
        waitUntil([&] { return TrackEditing::of(model).pointStepsRunning() == 0; });
    }
    if (word == "pointsleave") TrackEditing::of(model).cancelPointEdit(false);
}

}  // namespace

void prepareEditPicture(AppModel& model, const std::string& word) {
    if (word == "changedone") {
        TrackEditing::of(model).edit([](TrackEditing::Records& s) {
            s.changeDone = ChangeDone{"SAVED AS A NEW TRACK",
                                      "The original, Tue 10 Nov, 06:10, is still here, just below.",
                                      "TRASH THE ORIGINAL",
                                      {}};
        });
        return;
    }
    if (word == "points" || word == "pointsrun" || word == "pointsdone" || word == "pointsleave") {
        preparePoints(model, word);
        return;
    }
    std::optional<TrackChange::Kind> kind;
    if (word == "trim") kind = TrackChange::Kind::trim;
    if (word == "split") kind = TrackChange::Kind::split;
    if (word == "join") kind = TrackChange::Kind::join;
    // An unknown word leaves the kind empty and the state untouched.
    if (!kind) return;
    TrackEditing::of(model).startChange(*kind);
    waitUntil([&] {
        const auto& change = TrackEditing::of(model).trackChange();
        return change && change->words.has_value();
    });
    // The wait may have run out, so the change is checked again before its point count is read.
    if (*kind != TrackChange::Kind::trim || !TrackEditing::of(model).trackChange()) return;
    const std::int64_t n = TrackEditing::of(model).trackChange()->pointCount();
    // 600 points give marks at 100 and 540. Below 10 points n / 10 is 0, and the limit n - 1 keeps
    // the last mark on a real point.
    TrackEditing::of(model).edit([&](TrackEditing::Records& s) {
        s.trackChange->first = n / 6;
        // Held within the track, as the marks always are.
        s.trackChange->last = std::min(n - 1, n - n / 10);
    });
    // The words waited for above came before the marks moved, so they are asked for again.
    TrackEditing::of(model).updateChangeWords();
}

}  // namespace pathwright::app
