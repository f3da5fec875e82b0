// SPDX-License-Identifier: GPL-3.0-or-later
#include "state/planner/line_drag.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

#include "async/background.h"
#include "log/app_log.h"
#include "platform/timers.h"
#include "state/app_model.h"
#include "state/graph/graph.h"
#include "state/planner/planner.h"

namespace pathwright::app {

using kit::AppLog;
using kit::Trip;
using kit::TripLeg;
using kit::TripStop;

namespace line_drag {
namespace {

// Inclusive: a pointer exactly 8 points away still shows the handle.
constexpr double handleReach = 8;     // points from the line that show the handle
// Exclusive: a handle exactly 14 points from a stop is still offered.
constexpr double stopClearance = 14;  // points from a stop where no handle is offered
// Inclusive: a drop exactly 2000 m from the road is accepted.
constexpr double roadReach = 2000;    // metres from the drop point to the road

double pointsApart(QPointF a, QPointF b) { return std::hypot(a.x() - b.x(), a.y() - b.y()); }

}  // namespace

// Finds the closest point on any stretch by measuring in screen points, then carries the result
// back to coordinates through the position along the winning segment. The answer is a handle at
// rest, not yet a drag.
std::optional<LineDrag> nearestHandle(QPointF at, const std::vector<DayStretch>& runs,
                                      const Screen& screen) {
    struct Best {
        std::size_t stretch = 0;
        std::size_t segment = 0;  ///< index of the segment's end point
        double t = 0;
        double distance = 0;
    };
    std::optional<Best> best;
    for (std::size_t s = 0; s < runs.size(); ++s) {
        const auto& line = runs[s].line;
        if (line.size() < 2) continue;
        // Each point is projected once and serves as the end of one segment and the start of
        // the next.
        std::optional<QPointF> a = screen(line[0]);
        for (std::size_t j = 1; j < line.size(); ++j) {
            const std::optional<QPointF> b = screen(line[j]);
            // A segment with an end that has no place on the screen can't be measured and is
            // skipped; the next one may still count.
            if (a && b) {
                const QPointF d = *b - *a;
                const double squared = d.x() * d.x() + d.y() * d.y();
                // Two points that fall on the same screen position would make the division below a
                // division by zero.
                if (squared > 0) {
                    const QPointF p = at - *a;
                    // Projects the pointer onto the segment and keeps the result between its ends.
                    // With a at (0,0), b at (10,0) and the pointer at (4,3), t is 40 / 100 = 0.4
                    // and the distance is 3, within reach.
                    const double t =
                        std::clamp((p.x() * d.x() + p.y() * d.y()) / squared, 0.0, 1.0);
                    const double distance = pointsApart(*a + t * d, at);
                    // Strictly nearer wins, so on a tie the earlier stretch or segment is kept.
                    if (distance <= handleReach && (!best || distance < best->distance))
                        best = Best{s, j, t, distance};
                }
            }
            a = b;
        }
    }
    if (!best) return std::nullopt;
    const DayStretch& stretch = runs[best->stretch];
    const Coordinate& p0 = stretch.line[best->segment - 1];
    const Coordinate& p1 = stretch.line[best->segment];
    // The screen's t is applied to latitude and longitude directly: from 50.00 to 50.01 with t =
    // 0.4 the handle is at 50.004.
    const Coordinate handle{p0.lat + best->t * (p1.lat - p0.lat),
                            p0.lon + best->t * (p1.lon - p0.lon)};
    const Coordinate from = stretch.from.coordinate();
    const Coordinate to = stretch.to.coordinate();
    const auto h = screen(handle);
    const auto f = screen(from);
    const auto e = screen(to);
    // Too near a stop means no handle at all; a second-best stretch isn't tried. The test is made
    // only when the handle and both stops have a screen position, otherwise the handle is offered.
    if (h && f && e && (pointsApart(*h, *f) < stopClearance || pointsApart(*h, *e) < stopClearance))
        return std::nullopt;
    return LineDrag{stretch.after, from, to, stretch.line, handle, false};
}

// Turns a routing answer into either a point to go through or the words for the log, never both.
DropVerdict judge(const std::optional<kit::RoadLeg>& leg) {
    // No route and an infinite or NaN distance are treated alike, so the number formatted below is
    // always finite.
    if (!leg || !std::isfinite(leg->fromOffRoadMetres)) return {std::nullopt, "too far"};
    if (leg->fromOffRoadMetres <= roadReach) return {leg->from, {}};
    // Cut, not rounded: 2345.7 reads "2345 m".
    return {std::nullopt, fmt::format("{:.0f} m", std::trunc(leg->fromOffRoadMetres))};
}

// Takes the lowest free name: with "Through point" and "Through point 3" in the trip, the answer
// is "Through point 2". The loop ends because a trip has finitely many stops.
std::string throughName(const Trip& trip) {
    const auto taken = [&](const std::string& name) {
        return std::any_of(trip.stops.begin(), trip.stops.end(),
                           [&](const TripStop& stop) { return stop.name == name; });
    };
    const std::string base = "Through point";
    if (!taken(base)) return base;
    for (std::size_t n = 2;; ++n)
        if (const std::string name = base + " " + std::to_string(n); !taken(name)) return name;
}

// A drag in progress takes precedence over an earlier failure; a handle that is merely shown gives
// no strip of its own.
std::optional<Preview::Strip> strip(const std::optional<LineDrag>& drag, bool failed) {
    if (drag && drag->dragging)
        return Preview::Strip{"MOVING THE LINE", "let go on a road · Esc puts it back", false};
    if (failed)
        return Preview::Strip{"NO ROAD THERE ON THIS MAP",
                              "the line is back where it was · try nearer a road", true};
    return std::nullopt;
}

}  // namespace line_drag

/// What the line drag keeps between calls: the stretches of the open day, and the timers that
/// hide the strips of failed drops.
struct Planner::LineDragWork {
    // The stretches hold while the trip's stops are the same (they alone make the days' visits)
    // and each visit pair's first leg has the same road line; checking that is far cheaper than
    // asking for the days on every pointer move.
    struct Pair {
        Uuid from;
        Uuid to;
        bool road = false;  ///< its first leg has a driving time
        // Filled only when road is true; without a driving time the line isn't compared.
        std::vector<Coordinate> line;
    };
    // The trip, day, stops and pairs are the key under which stretches stays valid.
    struct Memo {
        Uuid trip;
        std::int64_t planDay = 0;
        std::vector<TripStop> stops;
        std::vector<Pair> pairs;
        // Shared and const, so a caller still reading the list keeps it when the memo is replaced.
        std::shared_ptr<const std::vector<DayStretch>> stretches;
    };
    std::optional<Memo> memo;
    // One timer for each failed drop; they must be owned here to outlive the callback that starts
    // them.
    std::vector<std::unique_ptr<Timer>> failures;
};

namespace {

// Several legs may join the same two stops. The first in the trip's order is taken both when the
// memo is made and when it is checked, so the two compare the same leg.
const TripLeg* firstLeg(const Trip& trip, const Uuid& from, const Uuid& to) {
    for (const TripLeg& leg : trip.legs)
        if (leg.from == from && leg.to == to) return &leg;
    return nullptr;
}

// The leg's path() equals the line, compared without making it.
bool sameLine(const TripLeg& leg, const std::vector<Coordinate>& line) {
    std::size_t i = 0;
    for (const auto& entry : leg.line) {
        // Entries that aren't a pair of numbers are passed over and don't advance i.
        if (entry.size() != 2) continue;
        // The length is tested first, so line[i] is never read past the end when the leg has more
        // points.
        if (i == line.size() || entry[0] != line[i].lat || entry[1] != line[i].lon) return false;
        ++i;
    }
    // Fails a leg that matched so far but has fewer points than the line.
    return i == line.size();
}

}  // namespace

// Gives the open day's stretches that have a road line, from the memo while it holds. The result
// is never null: with no trip or no day it is a shared empty list.
std::shared_ptr<const std::vector<DayStretch>> Planner::dayStretches() const {
    if (!lineDragWork_) lineDragWork_ = std::make_shared<LineDragWork>();
    auto& memo = lineDragWork_->memo;
    static const auto none = std::make_shared<const std::vector<DayStretch>>();
    const Trip* trip = openTrip();
    if (!trip) return none;
    const auto holds = [&] {
        if (!memo || memo->trip != trip->id || memo->planDay != plan_.planDay ||
            memo->stops != trip->stops)
            return false;
        // Pairs without a road are checked too, though they gave no stretch: once such a leg gains
        // a driving time, the list must be made anew.
        return std::all_of(memo->pairs.begin(), memo->pairs.end(), [&](const auto& pair) {
            const TripLeg* leg = firstLeg(*trip, pair.from, pair.to);
            const bool road = leg && leg->seconds;
            return road == pair.road && (!road || sameLine(*leg, pair.line));
        });
    };
    if (holds()) return memo->stretches;
    // Dropped before the day is asked for, so leaving early below keeps no outdated memo.
    memo.reset();
    const auto day = openDay();
    if (!day) return none;
    LineDragWork::Memo kept{trip->id, plan_.planDay, trip->stops, {}, nullptr};
    auto made = std::make_shared<std::vector<DayStretch>>();
    // Written as k + 1 < size because size - 1 would wrap around for a day with no visits. Visits
    // A, B, C give the pairs A-B and B-C.
    for (std::size_t k = 0; k + 1 < day->visits.size(); ++k) {
        const TripStop& from = day->visits[k].stop;
        const TripStop& to = day->visits[k + 1].stop;
        const TripLeg* leg = firstLeg(*trip, from.id, to.id);
        LineDragWork::Pair pair{from.id, to.id, leg && leg->seconds, {}};
        if (pair.road) pair.line = leg->path();
        // LineDrag::after counts in the trip's stops, not in the day's visits, so the first stop
        // with this id is looked up there.
        const auto found = std::find_if(trip->stops.begin(), trip->stops.end(),
                                        [&](const TripStop& s) { return s.id == from.id; });
        if (pair.road && found != trip->stops.end())
            made->push_back({found - trip->stops.begin(), from, to, pair.line});
        // Every pair is kept, also those that gave no stretch, for the check above. The move comes
        // last, since pair.line is copied into the stretch before it.
        kept.pairs.push_back(std::move(pair));
    }
    kept.stretches = std::move(made);
    memo = std::move(kept);
    return memo->stretches;
}

// Changes the plan in place and announces only the line drag, which keeps pointer moves cheap for
// the other views. planChanged follows only when a drag begins or ends.
void Planner::editLineDrag(const std::function<void(PlanState&)>& change) {
    model_.assertMain();
    // Read before the change, to be compared with the state after it.
    const bool dragging = plan_.lineDrag && plan_.lineDrag->dragging;
    change(plan_);
    model_.emitGroup(&AppModel::lineDragChanged);
    if (dragging != (plan_.lineDrag && plan_.lineDrag->dragging)) emit model_.planChanged();
}

void Planner::setLineDrag(std::optional<LineDrag> drag) {
    // Hovering calls this again and again; an equal value sends no signal.
    if (plan_.lineDrag == drag) return;
    editLineDrag([&](PlanState& s) { s.lineDrag = std::move(drag); });
}

void Planner::hoverLine(QPointF at, const line_drag::Screen& screen) {
    model_.assertMain();
    // During a drag the handle belongs to dragLine; a hover would put it back on the old line.
    if (plan_.lineDrag && plan_.lineDrag->dragging) return;
    // Outside the plan tab, without a trip, or while points or a track are being edited, a handle
    // left from before is taken away.
    if (model_.tab() != Tab::plan || !openTrip() || model_.graph().state().pointEditing ||
        model_.graph().state().trackChange) {
        setLineDrag(std::nullopt);
        return;
    }
    setLineDrag(line_drag::nearestHandle(at, *dayStretches(), screen));
}

// Needs a handle set earlier by hoverLine or snapshotLineDrag; the first call turns it into a
// drag.
void Planner::dragLine(kit::Coordinate to) {
    model_.assertMain();
    if (!plan_.lineDrag) return;
    // A repeated position changes nothing, unless a failure flag is still to be cleared.
    if (plan_.lineDrag->dragging && plan_.lineDrag->at == to && !plan_.lineDragFailed) return;
    // In place: the stretch's line is not copied on every move.
    editLineDrag([&](PlanState& s) {
        s.lineDrag->at = to;
        s.lineDrag->dragging = true;
        s.lineDragFailed = false;
    });
}

// Ends the drag at once, then asks for a route in the background; the stop is added only when the
// answer comes and the trip still fits.
void Planner::dropLine() {
    model_.assertMain();
    if (!plan_.lineDrag || !plan_.lineDrag->dragging) return;
    // Copied, because the next line clears the original and the routing still needs its ends.
    const LineDrag drag = *plan_.lineDrag;
    setLineDrag(std::nullopt);

    // The stop goes in only between these two stops of this trip, whatever happens meanwhile.
    std::optional<ThroughPlace> place;
    // Both neighbours are remembered by id as well as by position. With after = 1 there must be at
    // least three stops, as stops 1 and 2 are read.
    if (const Trip* trip = openTrip();
        trip && drag.after >= 0 && drag.after + 1 < static_cast<std::int64_t>(trip->stops.size()))
        place =
            ThroughPlace{trip->id, drag.after, trip->stops[static_cast<std::size_t>(drag.after)].id,
                         trip->stops[static_cast<std::size_t>(drag.after) + 1].id};

    const std::shared_ptr<kit::RoadMap> map = openedRoadMap();
    if (!map) {
        AppLog::note(
            "planning: the line was dragged, but there is no map to plan on; nothing added");
        editLineDrag([](PlanState& s) { s.lineDragFailed = true; });
        return;
    }
    Background::run(
        &model_, "planning: routing the dragged line",
        [map, from = drag.at, to = drag.to]() -> std::optional<kit::RoadLeg> {
            // The route runs from the drop point to the stretch's far stop, but only its start is
            // judged: how far the drop lies from a road. The captured map stays alive until the
            // routing is done.
            auto leg = map->route(from, to);
            if (!leg) return std::nullopt;
            return std::move(*leg);
        },
        [this, place](Background::Value<std::optional<kit::RoadLeg>> value) {
            // A task that failed counts as no route and so reads as "too far".
            const auto verdict = line_drag::judge(value ? *value : std::nullopt);
            if (verdict.through) {
                editLineDrag([](PlanState& s) { s.lineDragFailed = false; });
                insertThrough(*verdict.through, place);
                return;
            }
            AppLog::note("planning: the line was let go " + verdict.distance +
                         " from a road; nothing added");
            editLineDrag([](PlanState& s) { s.lineDragFailed = true; });
            // Each failure hides the strip after its own wait, even if a later one is showing.
            if (!lineDragWork_) lineDragWork_ = std::make_shared<LineDragWork>();
            auto& failures = lineDragWork_->failures;
            // Timers that have run out are removed at the next failure rather than in their own
            // callback, which would destroy a timer while it is running.
            std::erase_if(failures, [](const auto& timer) { return !timer->active(); });
            failures.push_back(model_.parts_.timers.make());
            failures.back()->start(line_drag::failureShown, false, [this] {
                editLineDrag([](PlanState& s) { s.lineDragFailed = false; });
            });
        });
}

// Adds the stop only if the trip dropped on is still open and the same two stops are still
// neighbours at the same position.
void Planner::insertThrough(kit::Coordinate at, const std::optional<ThroughPlace>& place) {
    const Trip* trip = openTrip();
    const auto fits = [&] {
        if (!trip || !place || trip->id != place->trip || place->after < 0 ||
            place->after + 1 >= static_cast<std::int64_t>(trip->stops.size()))
            return false;
        const auto i = static_cast<std::size_t>(place->after);
        // The ids are compared because stops may have been moved or removed during the routing
        // while the position stayed in range.
        return trip->stops[i].id == place->from && trip->stops[i + 1].id == place->to;
    };
    if (!fits()) {
        AppLog::note(
            "planning: the line was dragged, but the trip changed meanwhile; nothing added");
        return;
    }
    // Named from the trip as it is now, so a through point added during the routing doesn't lead
    // to a duplicate name.
    const TripStop stop(Uuid::random(), line_drag::throughName(*trip), at, true, 0, false,
                        std::nullopt);
    changeTrip([&](Trip& t) {
        // With after = 1 the stop goes in at index 2, between the two stops checked above.
        t.stops.insert(t.stops.begin() + static_cast<std::ptrdiff_t>(place->after) + 1, stop);
    });
    AppLog::note("planning: the line was dragged; the day now goes through a new silent pin");
}

std::optional<Preview::Strip> Planner::lineDragStrip() const {
    return line_drag::strip(plan_.lineDrag, plan_.lineDragFailed);
}

// Sets up a handle or a drag without a pointer or a screen, on the open day's first stretch. by is
// an offset in degrees of latitude and longitude; without it the handle is only shown.
void Planner::snapshotLineDrag(std::optional<std::pair<double, double>> by) {
    model_.assertMain();
    const auto runs = dayStretches();
    if (runs->empty() || runs->front().line.empty()) return;
    const DayStretch& first = runs->front();
    // The middle by count of points, not by distance: of five points the third, of two the last.
    const Coordinate middle = first.line[first.line.size() / 2];
    setLineDrag(LineDrag{first.after, first.from.coordinate(), first.to.coordinate(), first.line,
                         middle, false});
    // Goes through dragLine, so the state is the same as after a real pointer move.
    if (by) dragLine({middle.lat + by->first, middle.lon + by->second});
}

}  // namespace pathwright::app
