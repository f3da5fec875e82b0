// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "bridge/bridge.h"
#include "trip/trip_records.h"

namespace pathwright::kit {

/// One edit of a trip settled by the core in one call (trip.edit), so a long trip crosses to the
/// core once per edit and only the days that changed come back.
class TripEdit {
  public:
    TripEdit() = delete;

    struct Settled {
        /// Neighbouring stops without a counting leg, in stop order.
        std::vector<std::pair<TripStop, TripStop>> missing;
        /// The days of the trip as changed, also put in the DayCache.
        std::shared_ptr<const std::vector<TripDay>> days;
    };

    /// Drops the stale legs of `edited`, which is `before` as an edit changed it, and answers its
    /// missing legs and its days. A failure (logged as "trip.edit") leaves `edited` as it was.
    static CoreResult<Settled> settle(const Trip& before, Trip& edited);
};

}  // namespace pathwright::kit
