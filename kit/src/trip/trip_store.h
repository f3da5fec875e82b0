#pragma once

#include <filesystem>
#include <vector>

#include "trip/trip_records.h"

namespace pathwright::kit {

/// The user's trips in one folder, one file each, kept by the core; nothing is held here.
class TripStore {
  public:
    explicit TripStore(std::filesystem::path folder) : folder_(std::move(folder)) {}
    const std::filesystem::path& folder() const { return folder_; }

    /// Every trip the app can read, newest change first. A failed call is logged and gives an
    /// empty list; a trip the app cannot read is logged and left out, the others kept.
    std::vector<Trip> all() const;
    /// Saves the trip's file; throws BridgeError with the core's text (logged).
    void save(const Trip& trip) const;
    /// Removes the trip's file; a missing file is no failure. Throws BridgeError (logged).
    void remove(const Uuid& id) const;

  private:
    std::filesystem::path folder_;
};

}  // namespace pathwright::kit
