// SPDX-License-Identifier: GPL-3.0-or-later
#include "state/preview.h"

#include <fmt/format.h>

#include <algorithm>

#include "route/route_builder.h"
#include "state/distance_text.h"
#include "state/edit/track_editing.h"
#include "state/graph/graph.h"
#include "state/history/history_keeper.h"
#include "state/history/history_text.h"
#include "state/places.h"
#include "state/planner/planner.h"
#include "state/send_list.h"

namespace pathwright::app {
namespace {

// Turns the model's current state into the line, pins, title and caption that the map shows.
// preview() tries its sources in a fixed order, open edits first and selected rows last. A single
// selected row is looked up by id in its list and handed to the builder for that list; two or more
// go to together(), which gathers them as members of one preview. The captions draw on the send
// list, the route check and the kind of device, and are put together from sentences that each
// bring their own leading space. The code keeps no state of its own.
std::string km(double value) { return app::roadbookKm(value).toStdString(); }

// The extension is tested on a lower-cased copy but cut from the original, so "Alps.IMG" is shown
// as "Alps" with its case kept. A name without the extension comes back unchanged.
std::string shownMapName(const std::string& name) {
    const std::string lower = kit::DeviceRules::lowerCased(name);
    return lower.size() >= 4 && lower.ends_with(".img") ? name.substr(0, name.size() - 4) : name;
}

// The pointer goes into the vector passed in, so it must not be kept past a change to that list.
// Null means that the row has outlived its record; selectionPreview() then shows nothing and
// together() leaves the row out.
template <class T>
const T* byID(const std::vector<T>& records, const std::string& id) {
    for (const auto& r : records)
        if (r.id == id) return &r;
    return nullptr;
}

// Stages need their own search because a row carries the text form of a stage's id, not the id
// itself.
const Stage* stageByID(const std::vector<Stage>& stages, const std::string& id) {
    for (const auto& s : stages)
        if (s.id.text() == id) return &s;
    return nullptr;
}

// Starts with a space and has no full stop, because together() puts it after a finished sentence
// and ends it in two ways: with "." for history, with one more clause for the other lists.
const char* const togetherTail =
    " Ctrl-click a row to add it or take it away, Shift-click for a run of rows";

}  // namespace

// An open track change comes before point editing, and both before the places preview; these three
// are asked whichever tab is in front. On the plan tab the planner's answer is final even when it
// is empty, so selected rows do not show through an empty plan.
std::optional<Preview> Previews::preview() const {
    if (model_.graph().state().trackChange) return TrackEditing::of(model_).changePreview();
    if (model_.graph().state().pointEditing) return TrackEditing::of(model_).pointPreview();
    if (auto places = SavedPlaces::placesPreview(model_)) return places;
    if (model_.tab() == Tab::plan) {
        auto plan = model_.planner().planPreview();
        // The strip is added only when there is a plan, since writing through an empty optional is
        // undefined.
        if (plan) plan->strip = model_.planner().lineDragStrip();
        return plan;
    }
    return selectionPreview();
}

// Walks the rows of the list and not the selection itself, so the chosen rows come out in list
// order and a selected row that has left the list drops out. Only the list of the first selected
// entry is walked, so one preview covers one list; together() relies on that.
std::optional<Preview> Previews::selectionPreview() const {
    if (model_.selection().empty()) return std::nullopt;
    std::vector<Selection> chosen;
    // The emptiness test above is what makes begin() valid here. A row is looked up in the
    // selection before it is moved from, and that order has to stay.
    for (auto& row : model_.rows(model_.selection().begin()->list))
        if (model_.selection().contains(row)) chosen.push_back(std::move(row));
    if (chosen.empty()) return std::nullopt;
    if (chosen.size() >= 2) return together(chosen);
    const Selection& row = chosen.front();
    switch (row.list) {
        case RowList::stages:
            if (const Stage* s = stageByID(model_.sendList().stages(), row.id))
                return stagePreview(*s);
            return std::nullopt;
        case RowList::plannerRoutes:
            if (const auto* r = byID(model_.plannerRoutes(), row.id)) return plannerPreview(*r);
            return std::nullopt;
        case RowList::items:
            if (const auto* i = byID(model_.items(), row.id)) return itemPreview(*i);
            return std::nullopt;
        case RowList::logs:
            if (const auto* l = byID(model_.logs(), row.id)) return logPreview(*l);
            return std::nullopt;
        case RowList::history:
            if (const auto* e = byID(model_.historyKeeper().state().history, row.id)) {
                Preview p;
                p.title = HistoryText::title(*e);
                p.lengthKm = e->lengthKm;
                p.line = e->path();
                p.caption = HistoryText::caption(*e, model_.historyKeeper().historyFolder());
                if (auto made = TrackEditing::of(model_).madeFromText(*e)) p.caption += " " + *made;
                return p;
            }
            return std::nullopt;
    }
    // Each case above returns, so this is reached only by a list value that has no case, such as
    // one newly added to RowList.
    return std::nullopt;
}

// The caption grows in layers: first what the device is given, then the held pins, the pin warning
// and the changed name, each added only when it applies. A watch returns before the layers, as
// their text is about pins and about importing into the planner.
std::optional<Preview> Previews::stagePreview(const Stage& stage) const {
    Preview p;
    p.title = stage.name;
    p.lengthKm = stage.lengthKm;
    p.line = stage.line;
    p.pins = stage.route.points;
    // A watch gets neither pins nor routes: one course, the line itself.
    if (model_.isWatch()) {
        p.caption = stage.fromTrack()
                        ? "The line is the one you planned. The watch gets it as a course: the "
                          "line itself, to follow."
                        : "The watch gets this route as a course: its line, to follow.";
        return p;
    }
    const SendList::StageCaption& facts = model_.sendList().stageCaption(stage);
    // With follows set, the caption can promise the exact line, because a track goes up along with
    // the route. Without it, the GPS chooses the roads between the pins, and the text must say so.
    if (facts.follows) {
        p.caption = "The line is the one you planned. The GPS gets " + facts.routeText +
                    ", and the track to follow, which is this line exactly.";
    } else {
        p.caption = stage.fromTrack()
                        ? "The line is the one you planned. The pins are what the GPS is given; "
                          "it works out the roads between them itself."
                        : "The pins are what the GPS is given. It works out the roads between "
                          "them itself.";
        // One part needs no mention. From two on, the user will find several routes on the unit
        // and has to know that they join end to end.
        if (model_.readsGPXFolderAsIs() && facts.parts >= 2)
            p.caption +=
                " It gets " + facts.routeText + ", each starting where the one before ends.";
    }
    // Zero held pins add nothing, one has its own singular sentence, and from two on the count is
    // printed: 3 gives " 3 pins sit where the GPS strayed...".
    if (stage.held == 1)
        p.caption +=
            " One pin sits where the GPS strayed from this line last time, to hold it to "
            "the road you planned.";
    else if (stage.held >= 2)
        p.caption += fmt::format(
            " {} pins sit where the GPS strayed from this line last time, to hold it to the "
            "roads you planned.",
            stage.held);
    if (facts.pinWarning) p.caption += " " + *facts.pinWarning;
    // Two names are in play: stage.name is the new one that goes up, and *stage.replaces is the
    // trip that blocks it and has to be deleted first. Swapping them would tell the user to delete
    // the wrong trip.
    if (stage.replaces)
        p.caption += " It goes up as " + stage.name + " because the GPS will not import a second " +
                     *stage.replaces +
                     ", and that trip has to be deleted on the GPS's own screen (" +
                     model_.sendList().plannerPlace() + ") before this one is sent.";
    return p;
}

// One branch supplies the main caption. Being superseded beats any verdict, since the advice is
// then to delete the route; next comes the verdict of the check; without a check it depends on
// whether the GPS has calculated a path. The notes on missing maps and map advice are added to
// whichever caption was picked.
std::optional<Preview> Previews::plannerPreview(const PlannerRoute& planner) const {
    Preview p;
    p.title = planner.route.name;
    p.lengthKm = planner.lengthKm;
    p.line = planner.route.path();
    p.pins = planner.route.points;
    const auto& check = planner.check;
    using V = kit::RouteCheck::Verdict;
    // The planned line is handed over as the reference only when a check found a difference. For a
    // route that follows, the two lines would lie on top of each other.
    if (check && check->verdict != V::follows) p.reference = planner.reference;
    const std::string place = model_.sendList().plannerPlace();
    if (planner.supersededBy) {
        p.caption = "An older version. " + *planner.supersededBy +
                    " replaces it; delete this one on the GPS's own screen (" + place +
                    ") when you like.";
    } else if (check && check->verdict == V::follows) {
        p.caption = "The GPS drives your planned line: " + km(check->routeKm) + " km on the GPS, " +
                    km(check->lineKm) + " km planned.";
    } else if (check && check->verdict == V::close) {
        p.caption = "The GPS takes a slightly different road in places, never more than " +
                    km(check->gapKm) + " km from your planned line (dashed). " +
                    km(check->routeKm) + " km on the GPS, " + km(check->lineKm) + " km planned." +
                    holdAdvice(planner, *check);
    } else if (check) {
        // Any verdict other than follows and close lands here, so a verdict added later would be
        // described as a detour until it gets its own branch.
        p.caption = "The GPS drives " + km(check->routeKm) +
                    " km where your planned line (dashed) is " + km(check->lineKm) + " km.";
        if (const auto& leg = check->worstLeg)
            p.caption += fmt::format(" The worst stretch starts at pin {}: ", leg->pin) +
                         km(leg->routeKm) + " km for a planned " + km(leg->plannedKm) + " km.";
        // A single long stretch is covered by the sentence on the worst one. From two on, the text
        // points to a setting on the GPS as the usual cause, because moving pins would not cure
        // that.
        if (check->longLegs >= 2)
            p.caption += fmt::format(
                " {} stretches go wrong: one refusal repeats at the pins after it. That usually "
                "means the GPS is set to avoid something your line uses: on the GPS, open "
                "Settings \u2192 Navigation \u2192 Avoidances and untick Unpaved Roads and "
                "U-Turns.",
                check->longLegs);
        p.caption += holdAdvice(planner, *check);
    } else if (planner.route.hasCalculatedPath()) {
        // Without a check there was nothing to compare the GPS's roads with. The caption therefore
        // asks for the GPX file, which supplies the planned line.
        p.caption =
            "Roads as the GPS calculated them. Open the GPX file you planned this trip in "
            "and the app will compare the two.";
    } else {
        p.caption = "The GPS has not calculated this route yet.";
    }
    // Asked only together with a check, because the sentence takes back what the verdict above
    // seems to say about the pins. The names are joined with commas: two maps give "A, B".
    if (!planner.missingMaps.empty() && check) {
        std::string names;
        for (const auto& m : planner.missingMaps)
            names += (names.empty() ? "" : ", ") + shownMapName(m);
        p.caption += " " + names +
                     " was not on the GPS when it imported this route, so it was worked out on "
                     "other roads and says nothing about the pins. Send the map, then delete this "
                     "trip on the GPS's screen and send the route again for a real check.";
    }
    // Joined without a separator, so this text has to bring its own leading space or be empty.
    p.caption += model_.sendList().mapAdviceText(planner);
    return p;
}

// Says what can be done about the places where the GPS left the planned line. It gives nothing
// when there are no strays, or when a map was missing at import, since the strays then say nothing
// about the pins. Otherwise the text starts with a space, so callers can append it untested.
std::string Previews::holdAdvice(const PlannerRoute& planner, const kit::RouteCheck& check) const {
    if (check.strays.empty() || !planner.missingMaps.empty()) return {};
    const std::string place = model_.sendList().plannerPlace();
    // The check did find strays, but ReadLists::checked dropped each of them for lying close to a
    // place already banned. No pin is left to try, so the advice is to follow the line by hand.
    if (planner.usableStrays.empty())
        return " The GPS rejected a route pinned to the stretch it skips" +
               (check.worstLeg ? fmt::format(" after pin {}", check.worstLeg->pin)
                               : std::string()) +
               ", so its map has no road there. It will detour; follow your planned line "
               "yourself on that stretch.";
    const std::string pins = planner.usableStrays.size() == 1
                                 ? std::string("a pin")
                                 : fmt::format("{} pins", planner.usableStrays.size());
    const std::string& r = planner.route.name;
    // The states are tried from the furthest along to the least: already staged, already on the
    // GPS, ready to be fixed, and last the case where the planned file must be opened again.
    const FixState state = model_.sendList().fixState(planner);
    if (const auto* staged = std::get_if<FixState::Staged>(&state.state))
        return " " + staged->name + ", with " + pins +
               " where the GPS strayed, is on the to-send list.";
    if (const auto* waiting = std::get_if<FixState::WaitingOnGPS>(&state.state))
        return " " + waiting->name + ", with " + pins +
               " where the GPS strayed, is on the GPS, but the GPS will not import it while this " +
               r + " is in Route Planner. Unplug the GPS, delete " + r + " there (" + place +
               "), plug it in again and click Re-send skipped on the Files list, then unplug.";
    // Worked out only here because the two answers above use the name that the fixed route already
    // has. The two below speak of a version still to be made, so they need a name not yet in use.
    const std::string v = kit::RouteNames::next(r, model_.sendList().namesInUse(std::nullopt));
    if (std::holds_alternative<FixState::CanFix>(state.state))
        return " Click Fix: the app prepares " + v + " with " + pins +
               " where the GPS strayed, to hold it to your line. The GPS will not take it until " +
               r + " is deleted on the GPS's own screen (" + place +
               "); nothing on this computer can do that.";
    return " Drop the GPX file you planned it in on the app and send this trip again: it goes up "
           "as " +
           v + " with " + pins + " where the GPS strayed, once " + r +
           " has been deleted on the GPS's own screen (" + place + ").";
}

// Title, line and pins are the same for every status; the status picks only the caption.
// ReadBuilder::items sets the statuses, and it fills blockedBy and holdPins for skipped routes
// alone, so these captions have to be kept in step with its rules.
Preview Previews::itemPreview(const DeviceItem& item) const {
    Preview p;
    p.title = item.name;
    p.lengthKm = item.lengthKm;
    p.line = item.line;
    p.pins = item.points;
    const std::string place = model_.sendList().plannerPlace();
    using S = DeviceItem::Status;
    switch (item.status) {
        case S::waiting:
            p.caption =
                "Waiting on the GPS. Unplug it and it imports this route into Route Planner.";
            break;
        case S::skipped:
            // The blocker is asked about first, because the caption must name the trip to delete
            // before anything else can help. Hold pins come next, and the advice to use a fresh
            // name is left for files with neither.
            if (item.blockedBy) {
                const std::string& b = *item.blockedBy;
                p.caption = "The GPS restarted with this file and skipped it: " + b +
                            " is in Route Planner, and the GPS will not import a second route "
                            "with the same start and end. Delete " +
                            b + " on the GPS (" + place +
                            "), plug in again and click Re-send skipped, then unplug.";
            } else if (!item.holdPins.empty()) {
                // With several pins the text claims only that one of them is at fault: 3 pins give
                // "one of its 3 extra pins sits", a single one "its extra pin sits".
                p.caption =
                    "The GPS restarted with this file and rejected it: " +
                    (item.holdPins.size() == 1
                         ? std::string("its extra pin sits")
                         : fmt::format("one of its {} extra pins sits", item.holdPins.size())) +
                    " on a road the GPS does not have. Re-send skipped sends it again "
                    "without those pins; the GPS will detour on that stretch.";
            } else {
                p.caption =
                    "The GPS restarted with this file and did not import it. It never "
                    "looks at a file name twice, so it needs a fresh name: click Re-send "
                    "skipped, then unplug.";
            }
            break;
        case S::imported:
            p.caption =
                "The GPS has already imported this route. This file is a leftover and can "
                "be deleted.";
            break;
        case S::track:
            // Set only for units that import their files. Where the folder is read as it is, a
            // track gets the onGPS status and one of the captions further down.
            p.caption =
                "A track. The DriveSmart 66 does not show tracks; convert the original "
                "file to a route instead.";
            break;
        case S::basecamp:
            p.caption =
                "BaseCamp's file. The GPS has read it; a route of it that is not in Route "
                "Planner was deleted there or skipped. Safe to delete.";
            break;
        case S::stops:
            p.caption = model_.isHandheld()
                            ? "Stops in a file on the GPS; it shows them with its saved places."
                            : "Stops waiting to become saved places on the GPS.";
            break;
        case S::onGPS:
            if (model_.isWatch()) {
                // On a watch this status covers two situations, told apart by the file's id: a
                // course that still waits to be taken in, and one that can be followed now.
                p.caption = model_.waitingCourses().contains(item.file.id)
                                ? "A course waiting in the watch's NewFiles folder. Unplug the "
                                  "watch and it takes it in: then it is under Navigation \u2192 "
                                  "Courses."
                                : "A course on the watch, under Navigation \u2192 Courses (on "
                                  "some watches, start an activity first, then Navigation). The "
                                  "watch follows the line.";
            } else if (item.kind == DeviceItem::Kind::track) {
                // With mounted volumes the caption adds the step to eject and unplug, because the
                // unit reads the folder when it starts and does not show the file before that.
                p.caption = model_.driveVolumes().empty()
                                ? "A track in a file on the GPS. A handheld shows it with its "
                                  "saved tracks for as long as the file is there."
                                : "A track in a file on the GPS. It reads its GPX folder when it "
                                  "starts: eject and unplug it, and it shows the track with its "
                                  "saved tracks for as long as the file is there.";
            } else {
                p.caption = model_.driveVolumes().empty()
                                ? "A route in a file on the GPS. A handheld reads its GPX folder "
                                  "as it is: the route is in " +
                                      place + " for as long as the file is there."
                                : "A route in a file on the GPS. It reads its GPX folder when it "
                                  "starts: eject and unplug it, and the route is in " +
                                      place + " for as long as the file is there.";
            }
            break;
    }
    return p;
}

Preview Previews::logPreview(const TripLog& log) const {
    Preview p;
    p.title = log.title(model_.now());
    p.lengthKm = log.lengthKm;
    p.line = log.track.path();
    // Both tests are needed: front() and back() require a line that is not empty, and a log of a
    // single point would get Start and End on the same spot.
    if (!p.line.empty() && log.track.points.size() >= 2) {
        p.pins.push_back({p.line.front(), "Start", kit::RoutePointKind::via, {}});
        p.pins.push_back({p.line.back(), "End", kit::RoutePointKind::via, {}});
    }
    p.caption = "Recorded by the GPS while it was on (" + log.note() +
                "). The arrow on its row saves it as a GPX file with every point's time, height "
                "and speed; Save all keeps every log.";
    return p;
}

// Expects at least one row, and all rows from the same list, as selectionPreview() provides; the
// list of the first row stands for all of them. Members keep the order of the rows, and their
// lengths are added up.
Preview Previews::together(const std::vector<Selection>& rows) const {
    Preview p;
    const RowList list = rows.front().list;
    double seconds = 0;
    for (const auto& row : rows) {
        Preview::Member m;
        m.id = row.id;
        switch (list) {
            case RowList::stages:
                if (const Stage* s = stageByID(model_.sendList().stages(), row.id)) {
                    m = {row.id, s->name, s->line, s->lengthKm};
                } else {
                    // continue skips the rest of this pass of the row loop, not just the switch,
                    // so a row without a record adds neither an empty member nor a length.
                    continue;
                }
                break;
            case RowList::plannerRoutes:
                if (const auto* r = byID(model_.plannerRoutes(), row.id)) {
                    m = {row.id, r->route.name, r->route.path(), r->lengthKm};
                } else {
                    continue;
                }
                break;
            case RowList::logs:
                if (const auto* l = byID(model_.logs(), row.id)) {
                    m = {row.id, l->title(model_.now()), l->track.path(), l->lengthKm};
                } else {
                    continue;
                }
                break;
            case RowList::items:
                if (const auto* i = byID(model_.items(), row.id)) {
                    m = {row.id, i->name, i->line, i->lengthKm};
                } else {
                    continue;
                }
                break;
            case RowList::history:
                if (const auto* e = byID(model_.historyKeeper().state().history, row.id)) {
                    m = {row.id, HistoryText::shortDay(e->start), e->path(), e->lengthKm};
                    // A track that ends before it starts counts as zero and takes nothing off the
                    // others: 600 s and -100 s make 600 s.
                    seconds +=
                        std::max(0.0, std::chrono::duration<double>(e->end - e->start).count());
                } else {
                    continue;
                }
                break;
        }
        p.lengthKm += m.lengthKm;
        p.members.push_back(std::move(m));
    }
    const std::size_t n = rows.size();
    // The rows come from this same list, so equal counts mean that the whole list is selected, and
    // it can be named as a whole.
    if (n == model_.rows(list).size()) {
        switch (list) {
            case RowList::stages:
                p.title = "Everything to send";
                break;
            case RowList::plannerRoutes:
                p.title = "All of Route Planner";
                break;
            case RowList::logs:
                p.title = "Every trip log";
                break;
            case RowList::items:
                p.title = "Every file";
                break;
            case RowList::history:
                p.title = "The whole history";
                break;
        }
    } else {
        p.title = fmt::format("{} {} together", n, list == RowList::history ? "tracks" : "routes");
    }
    if (list == RowList::history) {
        p.caption =
            fmt::format("{} tracks, {} on the move. Each has its own colour, as on its row.", n,
                        durationText(seconds)) +
            togetherTail + ".";
        // Eight history tracks leave the flag alone and nine set it; the other lists do not touch
        // it.
        p.quiet = n > 8;
    } else {
        // The std::string is needed: a literal and togetherTail are both plain pointers, and two
        // pointers cannot be added.
        p.caption = std::string("Shown together, in list order.") + togetherTail +
                    ", a plain click for one route on its own.";
    }
    return p;
}

}  // namespace pathwright::app
