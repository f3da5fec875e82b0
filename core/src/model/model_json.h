// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "model/json_read.h"
#include "model/track_model.h"

namespace pathwright::core::model {

// The JSON forms of the track model: objects keyed by field name, optional fields left out when
// none, times as seconds since 1970, non-finite coordinate numbers as "nan", "inf", "-inf".
Json toJson(const Coordinate& coordinate);
Json toJson(const Waypoint& waypoint);
Json toJson(RoutePointKind kind);
Json toJson(const RoutePoint& point);
Json toJson(const Route& route);
Json toJson(const TrackPoint& point);
Json toJson(const Track& track);
Json toJson(const GpxFile& file);

/// Appends the compact text of toJson(file) (printJson's form) straight from the records, for
/// files too big to build a JSON tree of first.
void appendJson(const GpxFile& file, std::string& out);
void appendJson(const GpxFile& file, JsonBuffer& out);

/// A list of records as a JSON array.
template <class T>
Json toJson(const std::vector<T>& list) {
    Json array = Json::array();
    for (const T& item : list) array.push_back(toJson(item));
    return array;
}

// Readers of every record but the file; objects or arrays of the fields in declaration order.
Read<Coordinate> readCoordinate(const Json& value);
Read<Waypoint> readWaypoint(const Json& value);
Read<RoutePointKind> readRoutePointKind(const Json& value);
Read<RoutePoint> readRoutePoint(const Json& value);
Read<Route> readRoute(const Json& value);
Read<TrackPoint> readTrackPoint(const Json& value);
Read<Track> readTrack(const Json& value);

}  // namespace pathwright::core::model
