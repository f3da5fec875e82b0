// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "bridge/bridge.h"
#include "trip/trip_records.h"

namespace pathwright::kit {

/// The user's trips in one folder, one file each, kept by the core; nothing is held here.
class TripStore {
  public:
    explicit TripStore(std::filesystem::path folder) : folder_(std::move(folder)) {}
    const std::filesystem::path& folder() const { return folder_; }

    /// Every trip the app can read, newest change first. A list that cannot be read is a failure
    /// (logged), never an empty list; a trip the app cannot read is logged and left out, the
    /// others kept.
    CoreResult<std::vector<Trip>> all() const;
    /// A trip file that all() leaves out, and why; the file stays as it is.
    struct LeftOut {
        std::filesystem::path file;
        std::string reason;
        friend bool operator==(const LeftOut&, const LeftOut&) = default;
    };
    /// The files all() leaves out, in folder order.
    CoreResult<std::vector<LeftOut>> leftOut() const;
    /// Saves the trip's file; a failure carries the core's text (logged).
    CoreResult<void> save(const Trip& trip) const;
    /// Removes the trip's file; a missing file is no failure.
    CoreResult<void> remove(const Uuid& id) const;

  private:
    std::filesystem::path folder_;
};

}  // namespace pathwright::kit
