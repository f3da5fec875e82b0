// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDate>
#include <optional>
#include <string>

#include "maps/planning_maps.h"
#include "trip/trip_records.h"

namespace pathwright::app {

/// The trip in one line, for the log: name, places, nights and the km worked out.
std::string summary(const kit::Trip& trip);

/// A first day as a trip stores it, "%04d-%02d-%02d"; an invalid date is 2000-01-01.
std::string dayText(const QDate& date);

/// The day's driving as its clocks add it up, in whole minutes: each drive reaches its stop at a
/// whole minute, so the leave time, the stays and this make the arrival shown. None without a
/// driving time.
std::optional<double> shownDrivingSeconds(const kit::TripDay& day);

/// The sentence under the open day: its ends, then its times, or why there are none.
std::string dayCaption(const kit::TripDay& day, const kit::PlanningMap* map, bool mapPresent);

}  // namespace pathwright::app
