// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/track_model.h"

namespace pathwright::core::model {

std::vector<Coordinate> Route::path() const {
    // Begins with one slot for each route point and adds the calculated lengths: 3 points with 4,
    // 0 and 2 calculated positions reserve 9.
    std::size_t size = points.size();
    for (const RoutePoint& point : points) size += point.calculated.size();
    std::vector<Coordinate> line;
    line.reserve(size);
    for (const RoutePoint& point : points) {
        line.push_back(point.coordinate);
        // A line on the last point is kept too and ends the path.
        line.insert(line.end(), point.calculated.begin(), point.calculated.end());
    }
    return line;
}

std::vector<Coordinate> Track::path() const {
    std::vector<Coordinate> line;
    line.reserve(points.size());
    for (const TrackPoint& point : points) line.push_back(point.coordinate);
    return line;
}

}  // namespace pathwright::core::model
