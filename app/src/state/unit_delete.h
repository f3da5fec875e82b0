// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "state/app_records.h"

namespace pathwright::app {

class AppModel;

/// The unit's items indexed by file and by whole name, to tell which of them were sent together:
/// the parts of one route in one file, and a track to follow in its own file beside its route.
/// Build one per question about the whole list; it reads the model it was made on.
class UnitItems {
  public:
    explicit UnitItems(const AppModel& model);

    /// A route's name without its part suffix on a unit that takes its GPX folder as it is.
    std::string wholeName(const DeviceItem& item) const;
    /// The routes of the item's file that were sent as the parts of one route, else the item.
    std::vector<DeviceItem> routesSentTogether(const DeviceItem& item) const;
    /// The tracks to follow that went with the given route items, in the order of items().
    std::vector<DeviceItem> tracksSent(const std::vector<DeviceItem>& routes) const;
    /// A track that went with a route of its name.
    bool isTrackToFollow(const DeviceItem& item) const;

  private:
    const DeviceItem* find(const std::string& id) const;
    bool followsRoute(std::size_t track, const DeviceItem& route) const;

    const std::vector<DeviceItem>& items_;
    bool asIs_ = false;
    std::vector<std::string> whole_;
    std::vector<bool> ours_;
    std::unordered_map<std::string, std::size_t> byID_;
    std::unordered_map<std::uint32_t, std::vector<std::size_t>> byFile_;
    std::unordered_map<std::string, std::vector<std::size_t>> routesByWhole_;
    /// Tracks on the unit alone in a file of ours, by name: those that can follow a route.
    std::unordered_map<std::string, std::vector<std::size_t>> followersByName_;
};

}  // namespace pathwright::app
