// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/epoch_seconds.h"

namespace pathwright::core::history {

using model::Instant;

/// A recording is cut into outings wherever its times pause for longer than this.
inline constexpr double gapSeconds = 10800.0;
/// The most points an entry's drawn line keeps.
inline constexpr std::uint64_t drawnPoints = 600;

/// An entry's line for drawing, [latitude, longitude] pairs. The line never changes once made and
/// is printed on every save and every answer, so its compact JSON is made once and shared.
class DrawnLine {
  public:
    using Pair = std::array<double, 2>;

    DrawnLine();
    explicit DrawnLine(std::vector<Pair> pairs);

    const std::vector<Pair>& pairs() const { return data_->pairs; }
    /// "[[lat,lon],...]", the doubles in their shortest round-trip form, null when not finite.
    const std::string& json() const { return data_->json; }

    friend bool operator==(const DrawnLine& a, const DrawnLine& b) {
        return a.data_ == b.data_ || a.data_->json == b.data_->json;
    }

  private:
    struct Data {
        std::vector<Pair> pairs;
        std::string json;
    };
    std::shared_ptr<const Data> data_;
};

/// One kept track.
struct HistoryEntry {
    std::string id;  ///< start stamp "@" lat,lon of the first point (3 decimals); "~token" if made
    std::string file;  ///< the GPX file's name inside the history folder
    std::string name;
    Instant start;  ///< the first timed point
    Instant end;    ///< the last timed point, in point order
    double lengthKm = 0;
    std::uint64_t points = 0;
    std::string source;
    Instant kept;
    DrawnLine line;
    std::vector<std::string> madeFrom;  ///< ids of the tracks it was made from, in order

    friend bool operator==(const HistoryEntry&, const HistoryEntry&) = default;
};

/// A named set of kept tracks.
struct HistoryGroup {
    std::string id;
    std::string name;
    std::vector<std::string> members;  ///< entry ids in the order added

    friend bool operator==(const HistoryGroup&, const HistoryGroup&) = default;
};

/// What history.json holds.
struct Index {
    std::uint32_t version = 1;
    std::vector<HistoryEntry> entries;  ///< sorted by start, oldest first
    std::vector<std::string> seen;      ///< archive keys already taken, in the order taken
    std::optional<std::vector<HistoryGroup>> groups;  ///< absent until a group was ever made

    friend bool operator==(const Index&, const Index&) = default;
};

}  // namespace pathwright::core::history
