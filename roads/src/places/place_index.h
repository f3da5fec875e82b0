// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "route/lat_lon.h"

namespace pathwright::roads {

/// One named point read into the index.
struct IndexedPlace {
    std::string name;
    double lat = 0;
    double lon = 0;
    uint32_t kind = 0;  ///< type << 8 | subtype
};

/// One search result.
struct Place {
    std::optional<double> km;  ///< from the search position, when one was given
    std::string name;
    std::optional<std::string> nearTown;
    double lat = 0;
    double lon = 0;
    uint32_t kind = 0;
    uint8_t category = 0;
};

struct SearchAnswer {
    std::vector<Place> places;
    size_t tilesRead = 0;
    size_t tilesTotal = 0;
};

/// The named places of the tiles read so far, filled one tile at a time. Not locked itself: the
/// base map holds it behind its own mutex.
class PlaceIndex {
  public:
    /// Every tile in `tiles` starts pending, in that order.
    explicit PlaceIndex(std::vector<size_t> tiles = {});

    /// Takes the next tile off the pending list: the first one, or with a position the one of
    /// the smallest key (earlier on equal keys).
    std::optional<size_t> nextTile(const std::optional<LatLon>& near,
                                   const std::function<double(size_t)>& keyOf);
    void add(const std::vector<IndexedPlace>& places);
    SearchAnswer search(std::string_view query, const std::optional<LatLon>& near,
                        size_t limit) const;

    size_t read() const { return total_ - pending_.size(); }
    size_t total() const { return total_; }

  private:
    struct Entry {
        IndexedPlace place;
        std::string folded;
        int32_t cellLat = 0;
        int32_t cellLon = 0;
    };
    std::optional<std::string> nearestTown(const Place& place) const;

    std::vector<size_t> pending_;
    std::vector<Entry> entries_;
    /// Towns by grid cell (a tenth of a degree), each list in index order.
    std::unordered_map<int64_t, std::vector<size_t>> towns_;
    size_t total_ = 0;
};

/// The great-circle distance of the map reader's search and tile keys (earth diameter 12742 km).
double searchKm(double lat1, double lon1, double lat2, double lon2);

/// Whether a point type is a town (0x0100 to 0x11FF).
inline bool isTownKind(uint32_t kind) { return kind >= 0x0100 && kind <= 0x11FF; }

}  // namespace pathwright::roads
