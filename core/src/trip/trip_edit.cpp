// SPDX-License-Identifier: GPL-3.0-or-later
#include "trip/trip_edit.h"

#include "trip/trip_days.h"

namespace pathwright::core::trip {
namespace {

// Settles a trip after an edit and tells which days came out different. settleEdit sorts
// neighbouring pairs into kept and missing legs, rebuilds the leg list in stop order and only then
// works out the days. changedDays compares two such sets of days by position, using exact equality
// throughout. The leg positions inside a day belong to the trip it was worked out from, so each
// set of days must be passed with its own trip.
bool samePoints(const std::vector<model::Coordinate>& a, const std::vector<model::Coordinate>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].lat != b[i].lat || a[i].lon != b[i].lon) return false;
    return true;
}

bool sameDay(const TripDay& a, const TripDay& b) {
    return a.number == b.number && a.visits == b.visits && a.metres == b.metres &&
           a.drivingSeconds == b.drivingSeconds && a.alongRoads == b.alongRoads &&
           a.complete == b.complete && samePoints(a.line, b.line);
}

bool sameLegs(const Trip& before, const TripDay& a, const Trip& after, const TripDay& b) {
    if (a.stretchLegs.size() != b.stretchLegs.size()) return false;
    for (std::size_t i = 0; i < a.stretchLegs.size(); ++i) {
        const auto& x = a.stretchLegs[i];
        const auto& y = b.stretchLegs[i];
        if (x.has_value() != y.has_value()) return false;
        // The same leg may sit at position 4 before and 3 after, so the legs themselves are
        // compared, not their positions.
        if (x && !(before.legs[*x] == after.legs[*y])) return false;
    }
    return true;
}

}  // namespace

EditOutcome settleEdit(Trip& edited) {
    EditOutcome outcome;
    const std::vector<TripStop>& stops = edited.stops;
    for (std::size_t i = 1; i < stops.size(); ++i) {
        const TripLeg* leg = countingLeg(edited, stops[i - 1], stops[i]);
        if (leg)
            outcome.kept.push_back(static_cast<std::size_t>(leg - edited.legs.data()));
        else
            outcome.missing.emplace_back(stops[i - 1], stops[i]);
    }
    // Moved, not copied: a trip's legs hold most of its bytes. One leg counting for two pairs
    // (a stop given twice) is copied for the second.
    std::vector<TripLeg> legs;
    legs.reserve(outcome.kept.size());
    constexpr std::size_t none = static_cast<std::size_t>(-1);
    std::vector<std::size_t> movedTo(edited.legs.size(), none);
    for (const std::size_t at : outcome.kept) {
        if (movedTo[at] != none) {
            // The old place was emptied by the move, so the second copy is taken from the leg's
            // new place.
            const TripLeg again = legs[movedTo[at]];
            legs.push_back(again);
            continue;
        }
        movedTo[at] = legs.size();
        legs.push_back(std::move(edited.legs[at]));
    }
    edited.legs = std::move(legs);
    // Must follow the swap of the legs: the days hold positions in the new list, while
    // outcome.kept holds positions in the old one.
    outcome.days = days(edited);
    return outcome;
}

std::vector<std::size_t> changedDays(const Trip& before, const std::vector<TripDay>& beforeDays,
                                     const Trip& after, const std::vector<TripDay>& afterDays,
                                     bool byLegs) {
    std::vector<std::size_t> changed;
    for (std::size_t i = 0; i < afterDays.size(); ++i) {
        const TripDay& day = afterDays[i];
        // The size test comes first, as it guards the reads of beforeDays[i] after it. Days that
        // only the trip before had are not reported.
        if (i >= beforeDays.size() || !sameDay(day, beforeDays[i]) ||
            (byLegs && !sameLegs(before, beforeDays[i], after, day)) ||
            dateOfDay(after, day.number) != dateOfDay(before, day.number))
            changed.push_back(i);
    }
    return changed;
}

}  // namespace pathwright::core::trip
