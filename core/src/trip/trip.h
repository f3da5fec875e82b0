// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "model/epoch_seconds.h"
#include "model/track_model.h"

namespace pathwright::core::trip {

/// Which road route legs are worked out with; a record without one counts as faster.
enum class RouteChoice { faster, shorter };

/// Lists of numbers of any length kept in one block, so a leg line of many points is two
/// allocations, not one per point. Entries keep their length as read; the planner uses only the
/// entries of exactly two numbers ([lat, lon]).
class NumberLists {
  public:
    std::size_t size() const { return ends_.size(); }
    bool empty() const { return ends_.empty(); }
    std::span<const double> operator[](std::size_t i) const {
        const std::size_t begin = i == 0 ? 0 : ends_[i - 1];
        return {numbers_.data() + begin, ends_[i] - begin};
    }
    void push(std::span<const double> entry) {
        numbers_.insert(numbers_.end(), entry.begin(), entry.end());
        ends_.push_back(numbers_.size());
    }
    void pushPair(double lat, double lon) {
        numbers_.push_back(lat);
        numbers_.push_back(lon);
        ends_.push_back(numbers_.size());
    }
    void reserve(std::size_t entries, std::size_t numbers) {
        ends_.reserve(entries);
        numbers_.reserve(numbers);
    }
    friend bool operator==(const NumberLists&, const NumberLists&) = default;

  private:
    std::vector<double> numbers_;
    std::vector<std::size_t> ends_;
};

/// One stop of a trip, in travel order.
struct TripStop {
    std::string id;
    std::string name;
    double lat = 0;
    double lon = 0;
    bool through = false;                 ///< driven through; its stay does not count
    std::int64_t stayMinutes = 0;         ///< minutes spent here
    bool night = false;                   ///< the day ends here and the next starts here
    std::optional<std::int64_t> leaveAt;  ///< minutes after midnight a day starting here leaves

    /// Makes a stop with a new id, no stay, no night and the trip's leave time.
    static TripStop make(std::string name, double lat, double lon);
    friend bool operator==(const TripStop&, const TripStop&) = default;
};

/// The drive between two neighbouring stops, as it was worked out.
struct TripLeg {
    std::string from;            ///< id of the start stop
    std::string to;              ///< id of the end stop
    std::vector<double> fromAt;  ///< [lat, lon] of the start stop when worked out
    std::vector<double> toAt;    ///< [lat, lon] of the end stop when worked out
    double metres = 0;
    std::optional<double> seconds;   ///< driving time; none for a straight line
    NumberLists line;                ///< [lat, lon] points from start to end
    std::optional<std::string> map;  ///< name of the road map it was worked out on
    RouteChoice route = RouteChoice::faster;
    /// Names the line of a leg sent without it (the caller keeps the points); empty otherwise.
    std::string lineKey;

    /// A leg between two stops, its line rounded to 5 decimals, route faster.
    static TripLeg make(const TripStop& from, const TripStop& to, std::optional<double> seconds,
                        std::span<const model::Coordinate> line, std::optional<std::string> map,
                        double metres);
    friend bool operator==(const TripLeg&, const TripLeg&) = default;
};

/// One planned trip.
struct Trip {
    std::string id;
    std::string name;
    std::optional<std::string> firstDay;  ///< "%Y-%m-%d" of day 1; none: no dates
    std::int64_t leaveAt = 450;           ///< minutes after midnight every day starts
    std::vector<TripStop> stops;
    std::vector<TripLeg> legs;  ///< in any order; the first that fits a pair counts
    model::Instant changed;     ///< when last changed; orders the trip list
    RouteChoice route = RouteChoice::faster;

    /// A new trip named so: new id, leaving at 07:30, no stops, changed now.
    static Trip make(std::string name);
    friend bool operator==(const Trip&, const Trip&) = default;
};

/// One stop within a day.
struct Visit {
    TripStop stop;
    std::optional<std::int64_t> arrive;  ///< minutes after midnight of the day's own date
    std::optional<std::int64_t> leave;
    friend bool operator==(const Visit&, const Visit&) = default;
};

/// One day of a trip, derived from its stops and legs, never stored.
struct TripDay {
    std::int64_t number = 0;  ///< from 1
    std::vector<Visit> visits;
    double metres = 0;
    std::optional<double> drivingSeconds;
    std::vector<model::Coordinate> line;
    bool alongRoads = true;  ///< every stretch is a leg with a driving time
    bool complete = true;    ///< every stretch has a leg
    /// Per stretch between neighbouring visits, the position in the trip's legs of its counting
    /// leg; none for a straight stretch. A caller holding the legs' lines builds the line so.
    std::vector<std::optional<std::size_t>> stretchLegs;
    /// Per visit, the position of its stop in the trip's stops.
    std::vector<std::size_t> visitStops;
};

/// A new random version-4 UUID in upper-case text.
std::string newId();

/// True for the 36-character 8-4-4-4-12 hexadecimal form of a UUID (either case).
bool isId(std::string_view text);

/// The current UTC time with the fraction of a second dropped.
model::Instant now();

/// A latitude or longitude rounded to 5 decimals, halves away from zero.
double round5(double degrees);

}  // namespace pathwright::core::trip
