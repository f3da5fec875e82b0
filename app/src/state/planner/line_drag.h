// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPointF>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "maps/road_map.h"
#include "state/app_records.h"
#include "trip/trip_records.h"

namespace pathwright::app {

/// The handle for dragging a stretch of the open day's road line onto another road.
struct LineDrag {
    std::int64_t after = 0;  ///< index in the trip's stops of the stop that starts the stretch
    Coordinate from;
    Coordinate to;
    std::vector<Coordinate> line;  ///< the stretch's road line, as drawn
    Coordinate at;                 ///< on the line while hovering, under the pointer while dragging
    bool dragging = false;
    friend bool operator==(const LineDrag&, const LineDrag&) = default;
};

/// A stretch of the open day with a driving time: two neighbouring stops and the road between.
struct DayStretch {
    std::int64_t after = 0;
    kit::TripStop from;
    kit::TripStop to;
    std::vector<Coordinate> line;
};

/// Where a dropped line's through stop may go: the trip and the two stops of the stretch as
/// they were when the line was let go.
struct ThroughPlace {
    Uuid trip;
    std::int64_t after = 0;
    Uuid from;
    Uuid to;
};

namespace line_drag {

/// The map's projection into its view space; none where a coordinate cannot be placed.
using Screen = std::function<std::optional<QPointF>(Coordinate)>;

/// The handle for the pointer at `at`: the nearest point within 8 points of the stretches'
/// lines (the earlier of equals), none when that point lies within 14 points of its stops.
std::optional<LineDrag> nearestHandle(QPointF at, const std::vector<DayStretch>& stretches,
                                      const Screen& screen);

/// What a drop's route decides: the road point the day goes through, or the distance words of
/// the log line ("too far", "2417 m").
struct DropVerdict {
    std::optional<Coordinate> through;
    std::string distance;
};
/// A route that reaches a road within 2000 m of the drop point is taken; none is "too far".
DropVerdict judge(const std::optional<kit::RoadLeg>& leg);

/// "Through point", else "Through point " and the first free number from 2.
std::string throughName(const kit::Trip& trip);

/// The strip under the map while the line is dragged or after a failed drop; none otherwise.
std::optional<Preview::Strip> strip(const std::optional<LineDrag>& drag, bool failed);

/// How long the strip of a failed drop stays.
inline constexpr std::chrono::milliseconds failureShown{6000};

}  // namespace line_drag

}  // namespace pathwright::app
