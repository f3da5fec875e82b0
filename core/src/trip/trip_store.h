// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/json_read.h"
#include "trip/trip.h"

namespace pathwright::core::trip {

/// Reads one trip file's bytes: UTF-8 JSON holding one trip.
model::Read<Trip> readTripText(std::string_view bytes);

/// The user's trips, one JSON file per trip in one folder; nothing is kept in memory.
class TripStore {
  public:
    explicit TripStore(std::filesystem::path folder) : folder_(std::move(folder)) {}

    const std::filesystem::path& folder() const { return folder_; }

    /// The file of the trip with this id: its lower-cased id + ".json" in the folder; none when
    /// the id is not a UUID text, so no other text ever becomes a path.
    std::optional<std::filesystem::path> file(std::string_view id) const;

    /// Every readable trip, newest change first; what cannot be read is logged and left where
    /// it is.
    std::vector<Trip> all() const;

    /// A trip file that all() leaves out, with why.
    struct LeftOut {
        std::filesystem::path file;
        std::string reason;
    };
    /// The files all() leaves out, in folder order, without logging them again.
    std::vector<LeftOut> leftOut() const;

    /// Writes the trip's file through a fresh temporary file, synced, then renamed over it.
    /// None on success, else the failure's text.
    std::optional<std::string> save(const Trip& trip) const;

    /// Removes the trip's file at once (not to the Trash); a missing file is no failure.
    std::optional<std::string> remove(std::string_view id) const;

  private:
    std::filesystem::path folder_;
    std::vector<Trip> read(std::vector<LeftOut>* leftOut) const;
};

/// The failure of an id that cannot name a trip file.
inline constexpr std::string_view notATripId = "id: not a trip id";

}  // namespace pathwright::core::trip
