// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <exception>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/result.h"
#include "gpx/track_model.h"

struct RDMap;

namespace pathwright::kit {

/// A leg routed along the roads of a map.
struct RoadLeg {
    double metres = 0;
    double seconds = 0;
    std::vector<Coordinate> line;
    Coordinate from;  ///< where the route leaves the requested start, on the road
    Coordinate to;    ///< where it reaches the requested end
    double fromOffRoadMetres = 0;
    double toOffRoadMetres = 0;
    friend bool operator==(const RoadLeg&, const RoadLeg&) = default;
};

/// Every failure of a road map, with the sentence the user sees.
class RoadMapError : public std::exception {
  public:
    enum class Case { cannotOpen, failed, noRoadNearStart, noRoadNearEnd, noWay };
    RoadMapError(Case kind, std::string text = {});
    Case kind() const { return kind_; }
    const std::string& text() const { return text_; }
    const std::string& description() const { return description_; }
    const char* what() const noexcept override { return description_.c_str(); }
    friend bool operator==(const RoadMapError& a, const RoadMapError& b) {
        return a.kind_ == b.kind_ && a.text_ == b.text_;
    }

  private:
    Case kind_;
    std::string text_;
    std::string description_;
};

/// A Garmin map (a map folder or an .img) opened as a road network; the map closes with the
/// object. Any call may come from any thread. `route` and the trip planner's leg calculation take
/// turns under `lock()`; `covers` and the fields answer at once, even while a trip is worked out.
class RoadMap {
  public:
    /// Opens the map; RoadMapError::cannotOpen with the core's reason when it cannot.
    static base::Result<std::unique_ptr<RoadMap>, RoadMapError> open(std::filesystem::path url);
    ~RoadMap();
    RoadMap(const RoadMap&) = delete;
    RoadMap& operator=(const RoadMap&) = delete;

    const std::filesystem::path& url() const { return url_; }
    int tileCount() const { return tileCount_; }
    Coordinate southWest() const { return southWest_; }
    Coordinate northEast() const { return northEast_; }

    bool covers(Coordinate point);
    /// The fastest route, or why there is none.
    base::Result<RoadLeg, RoadMapError> route(Coordinate from, Coordinate to);

    /// For callers that use the handle themselves (the trip planner): hold `lock()` meanwhile.
    RDMap* handle() const { return handle_; }
    std::mutex& lock() { return lock_; }

  private:
    RoadMap(std::filesystem::path url, RDMap* handle);

    std::filesystem::path url_;
    RDMap* handle_ = nullptr;
    int tileCount_ = 0;
    Coordinate southWest_, northEast_;
    std::mutex lock_;
};

}  // namespace pathwright::kit
