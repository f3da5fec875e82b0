// SPDX-License-Identifier: GPL-3.0-or-later
#include "draw/base_map.h"
#include "logging/roads_log.h"

namespace pathwright::roads {

// Feeds the place index one tile per call of indexStep and answers searches from what has been
// read so far. A step takes a tile off the pending list under indexLock_, decodes it with the lock
// released, then takes the lock again to add the named points, so searches can run during the
// decoding. The tile counts as read as soon as it is taken, before its places can be found. Once
// no tile is pending, a step only returns the counts.
std::pair<size_t, size_t> BaseMap::indexStep(const std::optional<LatLon>& near) {
    std::optional<size_t> tile;
    {
        std::lock_guard<std::mutex> hold(indexLock_);
        // The key function may dereference near unchecked, because nextTile calls it only when a
        // position is given.
        tile = index_.nextTile(near, [&](size_t t) { return kmToTile(t, near->lat, near->lon); });
    }
    if (tile) {
        const DrawTile& t = *tiles_[*tile];
        const size_t level = t.finestLevel();
        std::vector<IndexedPlace> places;
        for (size_t s = 0; s < t.tre.subdivisions.size(); ++s) {
            const TreSubdivision& sub = t.tre.subdivisions[s];
            if (sub.level != level || (sub.content & 0x30) == 0) continue;
            auto shapes = decodeSubdivision(*tile, s);
            if (!shapes) {
                logging::errorOfKind("map subdivision unreadable",
                                     "map: part " + std::to_string(sub.number) + " of the tile " +
                                         t.source.describe() + " cannot be read for the search: " +
                                         shapes.error().text() + "; its places are not found");
                continue;
            }
            for (const RgnPoint& point : shapes->points) {
                auto name = pointLabel(*tile, point);
                if (!name) continue;
                places.push_back({std::move(*name), point.lat * degreesPerUnit,
                                  point.lon * degreesPerUnit, point.type});
            }
        }
        std::lock_guard<std::mutex> hold(indexLock_);
        index_.add(places);
    }
    std::lock_guard<std::mutex> hold(indexLock_);
    return {index_.read(), index_.total()};
}

SearchAnswer BaseMap::search(std::string_view query, const std::optional<LatLon>& near,
                             size_t limit) const {
    std::lock_guard<std::mutex> hold(indexLock_);
    return index_.search(query, near, limit);
}

}  // namespace pathwright::roads
