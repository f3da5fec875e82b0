// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bridge/codec.h"
#include "gpx/track_model.h"
#include "support/iso_time.h"

namespace pathwright::kit {

/// One kept track, as the core answers it.
struct HistoryEntry {
    std::string id;
    std::string file;
    std::string name;
    SystemTime start;
    SystemTime end;
    double lengthKm = 0;
    std::int64_t points = 0;
    std::string source;
    SystemTime kept;
    std::vector<std::vector<double>> line;  ///< [latitude, longitude] pairs
    std::optional<std::vector<std::string>> madeFrom;

    /// Seconds from start to end; 0 when negative.
    double duration() const;
    /// None below a minute.
    std::optional<double> kmPerHour() const;
    /// The items of the line that are pairs, as coordinates.
    std::vector<Coordinate> path() const;

    friend bool operator==(const HistoryEntry&, const HistoryEntry&) = default;
};

struct HistoryGroup {
    std::string id;
    std::string name;
    std::vector<std::string> members;
    friend bool operator==(const HistoryGroup&, const HistoryGroup&) = default;
};

template <>
struct Codec<HistoryEntry> {
    static Json encode(const HistoryEntry& entry);
    static HistoryEntry decode(const Json& value);
};

template <>
struct Codec<HistoryGroup> {
    static Json encode(const HistoryGroup& group);
    static HistoryGroup decode(const Json& value);
};

}  // namespace pathwright::kit
