// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "trip/trip.h"

namespace pathwright::core::trip {

/// What an edit leaves of a trip, worked out in one pass so the app needs one call per edit.
struct EditOutcome {
    /// Positions in the edited trip's legs of the legs that still count, one per neighbouring
    /// pair that has one, in stop order: the legs dropStaleLegs keeps.
    std::vector<std::size_t> kept;
    std::vector<std::pair<TripStop, TripStop>> missing;
    /// The days of the trip as changed.
    std::vector<TripDay> days;
};

/// Drops the edited trip's stale legs, then works out its missing legs and its days.
EditOutcome settleEdit(Trip& edited);

/// The positions in `after` of the days that differ from the day of the same number before
/// (visits, times, figures, line or date); a day the trip before did not have differs. With
/// `byLegs` each stretch's leg is compared too, as the lines of legs sent without them are not
/// in the days: both trips must still hold their legs.
std::vector<std::size_t> changedDays(const Trip& before, const std::vector<TripDay>& beforeDays,
                                     const Trip& after, const std::vector<TripDay>& afterDays,
                                     bool byLegs = false);

}  // namespace pathwright::core::trip
