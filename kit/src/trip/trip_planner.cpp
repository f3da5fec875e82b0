#include "trip/trip_planner.h"

#include "bridge/bridge.h"
#include "bridge/shared_code_log.h"

namespace pathwright::kit {
namespace {

TrackPoint point(const Json& value) {
    const Json& o = fields::object(value, "Point");
    return {{fields::required<double>(o, "lat"), fields::required<double>(o, "lon")},
            fields::optional<std::string>(o, "name"),
            std::nullopt};
}

TripPlanner::GpsDay gpsDay(const Json& value) {
    const Json& o = fields::object(value, "Day");
    TripPlanner::GpsDay day;
    day.name = fields::required<std::string>(o, "name");
    day.track.name = day.name;
    const auto points = o.find("points");
    if (points == o.end()) throw DecodingError("missing field `points`");
    if (!points->is_array()) throw DecodingError("points: expected a list");
    day.track.points.reserve(points->size());
    for (const Json& p : *points) day.track.points.push_back(point(p));
    for (const auto& entry : fields::required<std::vector<std::vector<double>>>(o, "holding")) {
        if (entry.size() == 2) day.holding.push_back({entry[0], entry[1]});
    }
    return day;
}

}  // namespace

void TripPlanner::splitIntoDays(Trip& trip, double maxSeconds) {
    try {
        trip = Bridge::call<Trip>("trip.split", {{"trip", Bridge::value(trip)},
                                                 {"maxSeconds", Bridge::value(maxSeconds)}});
    } catch (const std::exception& e) {
        SharedCodeLog::failed("trip.split", e);
    }
}

std::optional<TripPlanner::GpsDay> TripPlanner::forGPS(std::int64_t day, const Trip& trip) {
    try {
        const Json answer = Bridge::call<Json>(
            "trip.forGPS", {{"trip", Bridge::value(trip)}, {"day", Bridge::value(day)}});
        if (answer.is_null()) return std::nullopt;
        try {
            return gpsDay(answer);
        } catch (const Json::exception& e) {
            throw DecodingError(e.what());
        }
    } catch (const std::exception& e) {
        SharedCodeLog::failed("trip.forGPS", e);
        return std::nullopt;
    }
}

}  // namespace pathwright::kit
