// SPDX-License-Identifier: GPL-3.0-or-later
#include "trip/trip_planner.h"

#include <exception>
#include <memory>
#include <vector>

#include "base/utf8.h"
#include "bridge/bridge.h"
#include "bridge/shared_code_log.h"
#include "pathwright.h"
#include "trip/day_cache.h"

namespace pathwright::kit {
namespace {

// Has the core calculate a trip over roads, split it into days or prepare one day for a GPS
// device, and brings the answers back into the caller's records. A calculation prints the trip as
// JSON, runs the core with a map, without one or with a router callback, and passes the returned
// strings to takeWorked(), which frees them and replaces the trip once the answer has decoded.
// Days that come along go into the DayCache. The core's strings must be freed exactly once on each
// path, and the map's lock is held during a call that uses the map.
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
    // An entry without exactly two numbers is skipped, whereas a missing or malformed points list
    // fails the whole day.
    for (const auto& entry : fields::required<std::vector<std::vector<double>>>(o, "holding")) {
        if (entry.size() == 2) day.holding.push_back({entry[0], entry[1]});
    }
    return day;
}

// What the router callback shares with the calculation: the router, the last leg's line while
// the core copies it, and the router's own failure.
struct RouterBox {
    TripPlanner::Router router;
    // The leg given to the core points into this vector, so it has to stay unchanged until the
    // core has copied it. The next question reuses it.
    std::vector<RDPoint> line;
    std::exception_ptr failure;
};

// Answers 1 with the leg filled in, 0 when the router finds no road, and -1 when it threw. The
// context is the RouterBox that calculate() passed beside this function.
int32_t askRouter(void* context, RDPoint from, RDPoint to, RDLeg* leg, char** /*error*/) {
    auto* box = static_cast<RouterBox*>(context);
    try {
        const std::optional<RoadLeg> found = box->router({from.lat, from.lon}, {to.lat, to.lon});
        if (!found) return 0;
        box->line.clear();
        box->line.reserve(found->line.size());
        for (const Coordinate& at : found->line) box->line.push_back({at.lat, at.lon});
        leg->metres = found->metres;
        leg->seconds = found->seconds;
        leg->line = box->line.data();
        leg->count = box->line.size();
        return 1;
    } catch (...) {
        // Nothing may unwind through the core: the error waits in the box until the call ends.
        box->failure = std::current_exception();
        return -1;
    }
}

std::string argumentsOf(const Trip& trip, const std::optional<std::string>& mapName,
                        bool withDays = false) {
    // The short form leaves the days out of the request altogether, so the answer need not carry
    // them.
    if (!withDays)
        return Bridge::arguments(
            {{"trip", printedArgument(trip)}, {"map", Bridge::value(mapName)}});
    // Each visit by its stop's place: the stops are in the answer's trip already.
    return Bridge::arguments({{"trip", printedArgument(trip)},
                              {"map", Bridge::value(mapName)},
                              {"withDays", Bridge::value(true)},
                              {"stopsByIndex", Bridge::value(true)}});
}

// The answer's days, their lines put together from the worked trip's legs, into the memo.
void memoDays(const Trip& trip, const Json& days) {
    // A failure here is logged and goes no further: the trip has already been replaced and its
    // off-road pairs are still returned. The days can be asked for again through the DayCache.
    try {
        auto lined = std::make_shared<const std::vector<TripDay>>(
            DaysToLine::readIndexed(days, trip.stops, trip.legs.size()).lined(trip.legs));
        DayCache::shared().put(trip, std::move(lined));
    } catch (const std::exception& e) {
        SharedCodeLog::failed("trip.calculate", e);
    }
}

// The core's answer or error, freed; the answer's trip replaces `trip`. A failure is logged and
// answered with the trip left as it was.
CoreResult<TripPlanner::OffRoad> takeWorked(Trip& trip, char* answer, char* error) {
    // Takes over both strings. The message is copied out before the error is freed, and a missing
    // error text gets a fixed wording.
    if (answer == nullptr) {
        std::string message = error ? base::utf8::lenient(error) : "the shared code gave no answer";
        rd_string_free(error);
        return Bridge::failure("trip.calculate", BridgeError(std::move(message)));
    }
    // Copied and freed before any decoding, so the early returns below have nothing left to
    // release.
    const std::string text(answer);
    rd_string_free(answer);
    rd_string_free(error);
    // Decoding fills locals, which keeps the caller's trip untouched if a later field turns out to
    // be bad.
    Trip got;
    std::vector<std::vector<std::string>> pairs;
    Json days;
    try {
        Json worked = Bridge::decode<Json>(text);
        const Json& o = fields::object(worked, "Worked");
        got = fields::required<Trip>(o, "trip");
        pairs = fields::required<std::vector<std::vector<std::string>>>(o, "offRoad");
        // Taken last because moving the days out alters the JSON tree that the lines above read
        // from. Without the field, days stays null and the memo is left alone.
        if (const auto found = worked.find("days"); found != worked.end()) days = std::move(*found);
    } catch (const DecodingError& e) {
        return Bridge::failure("trip.calculate", e);
    } catch (const Json::exception& e) {
        return Bridge::failure("trip.calculate", DecodingError(e.what()));
    }
    // Must come before the move, since the ids are looked up among the stops of got.
    TripPlanner::OffRoad offRoad = TripPlanner::offRoad(pairs, got);
    trip = std::move(got);
    if (!days.is_null()) memoDays(trip, days);
    return offRoad;
}

CoreResult<TripPlanner::OffRoad> calculateOn(Trip& trip, RoadMap* map,
                                             const std::optional<std::string>& mapName,
                                             bool withDays) {
    const std::string arguments = argumentsOf(trip, mapName, withDays);
    char* error = nullptr;
    char* answer = nullptr;
    // The lock ends with this block, so decoding the answer and storing its days do not hold up
    // other users of the map.
    if (map != nullptr) {
        std::lock_guard hold(map->lock());
        answer = pw_trip_calculate(map->handle(), arguments.c_str(), &error);
    } else {
        answer = pw_trip_calculate(nullptr, arguments.c_str(), &error);
    }
    return takeWorked(trip, answer, error);
}

}  // namespace

CoreResult<TripPlanner::OffRoad> TripPlanner::calculate(Trip& trip, RoadMap* map,
                                                        const std::optional<std::string>& mapName) {
    return calculateOn(trip, map, mapName, false);
}

CoreResult<TripPlanner::OffRoad> TripPlanner::calculateWithDays(
    Trip& trip, RoadMap* map, const std::optional<std::string>& mapName) {
    return calculateOn(trip, map, mapName, true);
}

CoreResult<TripPlanner::OffRoad> TripPlanner::calculate(Trip& trip,
                                                        const std::optional<std::string>& mapName,
                                                        Router router) {
    // An empty router would throw when called, so this case goes to the plain calculation without
    // a map.
    if (!router) return calculate(trip, nullptr, mapName);
    // The box lives on this stack frame and so outlasts the call that uses it through a bare
    // pointer.
    RouterBox box{std::move(router), {}, nullptr};
    const std::string arguments = argumentsOf(trip, mapName);
    char* error = nullptr;
    char* answer = pw_trip_calculate_with(&askRouter, &box, arguments.c_str(), &error);
    // An exception from the router outranks any answer, even if later questions went well. Both
    // strings are freed first because the rethrow leaves the function; the trip is still
    // unchanged. Callers of this form must therefore expect the router's own exceptions besides
    // the returned error.
    if (box.failure) {
        rd_string_free(answer);
        rd_string_free(error);
        std::rethrow_exception(box.failure);
    }
    return takeWorked(trip, answer, error);
}

TripPlanner::OffRoad TripPlanner::offRoad(const std::vector<std::vector<std::string>>& pairs,
                                          const Trip& trip) {
    // Gives a pointer into the trip's stops, or null for text that is no id or an id the trip
    // lacks. The caller drops a pair when either end is null.
    auto stopOf = [&](const std::string& text) -> const TripStop* {
        const auto id = Uuid::parse(text);
        if (!id) return nullptr;
        for (const TripStop& stop : trip.stops)
            if (stop.id == *id) return &stop;
        return nullptr;
    };
    OffRoad out;
    for (const auto& pair : pairs) {
        if (pair.size() != 2) continue;
        const TripStop* from = stopOf(pair[0]);
        const TripStop* to = stopOf(pair[1]);
        if (from && to) out.emplace_back(*from, *to);
    }
    return out;
}

void TripPlanner::splitIntoDays(Trip& trip, double maxSeconds) {
    try {
        // The assignment happens after the call has succeeded, so a failure leaves the trip as it
        // was, and the log is the sole sign of it.
        trip = Bridge::call<Trip>("trip.split", {{"trip", printedArgument(trip)},
                                                 {"maxSeconds", Bridge::value(maxSeconds)}});
    } catch (const std::exception& e) {
        SharedCodeLog::failed("trip.split", e);
    }
}

std::optional<TripPlanner::GpsDay> TripPlanner::forGPS(std::int64_t day, const Trip& trip) {
    try {
        const Json answer = Bridge::call<Json>(
            "trip.forGPS", {{"trip", printedArgument(trip)}, {"day", Bridge::value(day)}});
        // A null answer means no such day to give and is not logged; a failure also returns no
        // value but leaves a log entry.
        if (answer.is_null()) return std::nullopt;
        // The inner handler turns a JSON library error into a DecodingError, which the outer one
        // then logs like the rest.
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
