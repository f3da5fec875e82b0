// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bridge/codec.h"
#include "gpx/track_model.h"
#include "support/iso_time.h"
#include "support/uuid.h"

namespace pathwright::kit {

/// Which road route a trip's legs are worked out with; none counts as faster.
enum class RouteChoice { faster, shorter };

/// One stop of a trip, in travel order.
struct TripStop {
    Uuid id;
    std::string name;
    double lat = 0;
    double lon = 0;
    bool through = false;                 ///< driven through; its stay does not count
    std::int64_t stayMinutes = 0;         ///< minutes spent here
    bool night = false;                   ///< the day ends here and the next starts here
    std::optional<std::int64_t> leaveAt;  ///< minutes after midnight a day starting here leaves

    TripStop() = default;
    TripStop(Uuid id, std::string name, Coordinate coordinate, bool through = false,
             std::int64_t stayMinutes = 0, bool night = false,
             std::optional<std::int64_t> leaveAt = std::nullopt);

    Coordinate coordinate() const { return {lat, lon}; }
    void setCoordinate(Coordinate at) {
        lat = at.lat;
        lon = at.lon;
    }

    friend bool operator==(const TripStop&, const TripStop&) = default;
};

/// Over all eight fields, in the order of their declaration.
struct TripStopHash {
    std::size_t operator()(const TripStop& stop) const noexcept;
};

/// The drive between two neighbouring stops, as it was worked out.
struct TripLeg {
    Uuid from;
    Uuid to;
    std::vector<double> fromAt;  ///< [lat, lon] of the start stop when worked out
    std::vector<double> toAt;    ///< [lat, lon] of the end stop when worked out
    double metres = 0;
    std::optional<double> seconds;          ///< driving time; none for a straight line
    std::vector<std::vector<double>> line;  ///< [lat, lon] points, as stored
    std::optional<std::string> map;         ///< the road map it was worked out on
    std::optional<RouteChoice> route;

    TripLeg() = default;
    /// A leg between the two stops, its line rounded to 5 decimals, no route choice.
    TripLeg(const TripStop& from, const TripStop& to, double metres, std::optional<double> seconds,
            std::span<const Coordinate> line, std::optional<std::string> map);

    /// The line's entries of exactly two numbers.
    std::vector<Coordinate> path() const;
    bool alongRoads() const { return seconds.has_value(); }

    friend bool operator==(const TripLeg&, const TripLeg&) = default;
};

/// One day of a trip, as the core works it out; read, never written.
struct TripDay {
    /// One stop within the day.
    struct Visit {
        TripStop stop;
        std::optional<std::int64_t> arrive;  ///< minutes after midnight of the day's own date
        std::optional<std::int64_t> leave;
        friend bool operator==(const Visit&, const Visit&) = default;
    };

    std::int64_t number = 0;
    std::vector<Visit> visits;
    double metres = 0;
    std::optional<double> drivingSeconds;
    std::vector<Coordinate> line;  ///< the pairs of the core's line
    bool alongRoads = false;
    bool complete = false;

    // The core gives every day at least two visits; these need one.
    const Uuid& id() const { return visits.front().stop.id; }
    const TripStop& from() const { return visits.front().stop; }
    const TripStop& to() const { return visits.back().stop; }
    /// "Cape Town → Hermanus".
    std::string title() const;

    friend bool operator==(const TripDay&, const TripDay&) = default;
};

/// One planned trip.
struct Trip {
    static constexpr std::int64_t usualLeaveAt = 450;

    Uuid id;
    std::string name;
    std::optional<std::string> firstDay;  ///< "yyyy-MM-dd" of day 1; none: no dates
    std::int64_t leaveAt = usualLeaveAt;
    std::vector<TripStop> stops;
    std::vector<TripLeg> legs;
    SystemTime changed;
    std::optional<RouteChoice> route;

    /// Names what the trip holds for the day memo, which compares everything else itself: every
    /// trip made or read gets a new one and a copy keeps it. Whoever changes a leg's line in
    /// place calls touch(). Equal trips may differ in it.
    struct Revision {
        std::uint64_t value;
        Revision();
        friend bool operator==(const Revision&, const Revision&) { return true; }
    };
    Revision revision;

    Trip() = default;
    /// Takes the fields as given but keeps `changed` to the whole second; no route choice.
    Trip(Uuid id, std::string name, std::optional<std::string> firstDay, std::int64_t leaveAt,
         std::vector<TripStop> stops, std::vector<TripLeg> legs, SystemTime changed);

    bool shorter() const { return route == RouteChoice::shorter; }
    /// True chooses shorter; false clears the choice, which counts as faster.
    void setShorter(bool on) { route = on ? std::optional(RouteChoice::shorter) : std::nullopt; }

    /// The days, through the process's DayCache; empty when the core cannot be asked (logged).
    std::vector<TripDay> days() const;
    /// The same days as held by the memo, without a copy of their lines.
    std::shared_ptr<const std::vector<TripDay>> sharedDays() const;
    /// A new revision: for a change the memo's comparison does not see (a line changed in place).
    void touch() { revision = Revision(); }
    /// Neighbouring stops without a counting leg, in stop order; empty on failure (logged).
    std::vector<std::pair<TripStop, TripStop>> missingLegs() const;
    /// Keeps only the legs that still count, in stop order; unchanged on failure (logged).
    void dropStaleLegs();

    /// Sum of the days' metres.
    double metres() const;
    /// Sum of the days' driving seconds; none when a day has none.
    std::optional<double> drivingSeconds() const;
    /// Noon UTC of day n; none without a readable first day.
    std::optional<SystemTime> date(std::int64_t ofDay) const;
    /// Noon UTC of a "yyyy-MM-dd" text; none unless it holds exactly three numbers of a date.
    static std::optional<SystemTime> noon(std::string_view text);

    friend bool operator==(const Trip&, const Trip&) = default;
};

/// The stops of a list of [from id, to id] entries; entries of another length or with an id the
/// trip lacks are skipped.
std::vector<std::pair<TripStop, TripStop>> stopPairs(const Trip& trip, const Json& entries);

template <>
struct Codec<RouteChoice> {
    static Json encode(RouteChoice choice);
    static RouteChoice decode(const Json& value);
};
template <>
struct Codec<TripStop> {
    static Json encode(const TripStop& stop);
    static TripStop decode(const Json& value);
};
template <>
struct Codec<TripLeg> {
    static Json encode(const TripLeg& leg);
    static TripLeg decode(const Json& value);
};
template <>
struct Codec<Trip> {
    static Json encode(const Trip& trip);
    static Trip decode(const Json& value);
    /// Appends the trip as JSON without a tree of its line points.
    static void print(const Trip& trip, std::string& out);
};

/// The trip as a call's argument, printed when the call is made; it must outlive the call.
Argument printedArgument(const Trip& trip);
/// One leg printed as Codec<TripLeg>::encode would give it.
void printLeg(const TripLeg& leg, std::string& out);
/// The trip's fields but its legs.
Trip withoutLegs(const Trip& trip);

/// 16 hexadecimal digits naming a leg's line by its numbers: equal lines, equal keys.
std::string lineKey(const TripLeg& leg);
/// The trip as an argument of a call made "withoutLines": each leg's line stays here and the
/// leg carries its lineKey instead. It must outlive the call.
Argument printedWithoutLines(const Trip& trip);

/// The days of an answer made "withoutLines", each day's line put together from `legs` as the
/// core joins its stretches: a leg's pairs (or a straight stretch's two stops) in turn, a first
/// point that repeats the last one left out. `legs` are the trip's legs the answer counts in.
std::vector<TripDay> daysWithoutLines(const Json& answer, const std::vector<TripLeg>& legs);
/// As daysWithoutLines, in two steps: the days read and checked against `legCount` (throws
/// DecodingError), then their lines put in once the legs are where the answer counts them.
struct DaysToLine {
    std::vector<TripDay> days;
    std::vector<std::vector<std::optional<std::size_t>>> stretches;
    static DaysToLine read(const Json& answer, std::size_t legCount);
    /// As read, of days whose visits name their stops by place in `stops` ("stopsByIndex").
    static DaysToLine readIndexed(const Json& answer, const std::vector<TripStop>& stops,
                                  std::size_t legCount);
    std::vector<TripDay> lined(const std::vector<TripLeg>& legs) &&;
};
template <>
struct Codec<TripDay::Visit> {
    static TripDay::Visit decode(const Json& value);
};
template <>
struct Codec<TripDay> {
    static TripDay decode(const Json& value);
};

}  // namespace pathwright::kit
