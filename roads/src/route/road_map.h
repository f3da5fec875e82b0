// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "route/lat_lon.h"
#include "route/near_route.h"
#include "route/routing_graph.h"
#include "tile/tile_source.h"

namespace pathwright::roads {

/// One tile of a road map: where it is read from, its TRE bounds, and whether a route has tried
/// it yet.
struct MapTile {
    TileSource source;
    Bounds bounds;
    bool read = false;
};

/// Why a route could not be found.
enum class NoRoute { noRoadNearStart = 0, noRoadNearEnd = 1, noWay = 2 };
const char* textOf(NoRoute reason);

/// A routed leg in degrees.
struct Leg {
    std::vector<LatLon> line;
    double metres = 0;
    double seconds = 0;
    LatLon from;
    float fromOffRoad = 0;
    LatLon to;
    float toOffRoad = 0;
};

/// The bounds of a map in degrees.
struct MapBounds {
    double south = 0, west = 0, north = 0, east = 0;
};

/// One Garmin map opened for routing: an IMG container or a map folder. Its tiles are read when
/// a route needs them and kept, with the graph, for the routes that follow. Routes on one map
/// take turns: the C entries are called from any thread, not only behind the app's lock.
class RoadMap {
  public:
    static RoadResult<RoadMap> open(const std::filesystem::path& path);

    const std::vector<MapTile>& tiles() const { return tiles_; }
    MapBounds bounds() const;
    bool covers(double lat, double lon) const;

    /// The fastest route.
    std::variant<Leg, NoRoute> route(double fromLat, double fromLon, double toLat, double toLon);
    /// The fastest route (shortest false) or the shortest, reading tiles in growing windows.
    std::variant<Leg, NoRoute> routeBy(bool shortest, double fromLat, double fromLon, double toLat,
                                       double toLon);

    /// Logs a tile that could not be read and records it.
    void unreadableTile(const TileSource& source, const std::string& error);
    const std::vector<std::pair<std::string, std::string>>& unreadable() const {
        return unreadable_;
    }
    const RoutingGraph& graph() const { return graph_; }
    /// How many tiles routes have read so far (tried, whether or not they read).
    size_t tilesTried() const;

  private:
    RoadMap() = default;

    /// Decodes the tiles in turn into the graph; gives whether any was added. Without `record`,
    /// a tile that fails is neither logged nor recorded, and any failure gives false.
    bool readTiles(const std::vector<size_t>& met, bool record);
    /// The route of the first window from the tiles holding its ends, when that is provably the
    /// route the whole window gives; nothing when it is not.
    std::optional<Leg> routeInside(bool shortest, MapPoint start, MapPoint end,
                                   const std::vector<size_t>& window);
    /// The first window's route from the roads near its ends, when the window is one tile and
    /// that is provably the route the whole tile gives; nothing when it is not.
    std::optional<Leg> routeNearby(bool shortest, MapPoint start, MapPoint end,
                                   const std::vector<size_t>& window);
    /// Makes the graph what reading each earlier route's window whole would have made it.
    void startOver();
    bool owedTile(size_t i) const;
    static Leg legOf(const FoundRoute& found, const Snap& from, const Snap& to);

    std::vector<MapTile> tiles_;
    std::vector<std::pair<std::string, std::string>> unreadable_;
    RoutingGraph graph_;
    std::optional<std::vector<uint32_t>> partSizes_;
    RouteScratch scratch_;
    /// Whether the graph holds only part of what the earlier routes' windows would have read:
    /// those windows' tiles, a batch a route, and the tiles it does hold.
    bool partial_ = false;
    std::vector<std::vector<size_t>> owed_;
    std::vector<size_t> partTiles_;
    /// While a route reads part of its window: the tiles it read, kept as placed, so the whole
    /// window read after a failed try does not decode them again. The first tile's lines are
    /// the graph's own, the first `takenPoints` points of its list, until the graph starts over.
    struct KeptTile {
        size_t tile = 0;
        PlacedTile placed;
        size_t takenPoints = 0;
    };
    std::vector<KeptTile> kept_;
    bool keeping_ = false;
    /// A tile decoded for the roads near a route's ends, kept until the graph reads it whole.
    std::optional<std::pair<size_t, TileRoads>> decoded_;
    /// While the routes are answered on the roads of one tile near the first one's ends, with
    /// the graph empty and that tile owed: those roads.
    std::optional<NearGraph> near_;
    size_t nearTile_ = 0;
    // Held while a route reads tiles, grows the graph or uses the scratch table.
    std::unique_ptr<std::mutex> busy_ = std::make_unique<std::mutex>();
};

/// The folder holding Info.xml: the folder itself, or the first of its subfolders by path.
std::optional<std::filesystem::path> findGmap(const std::filesystem::path& folder);
/// The tile folders of a map folder (product folders' subfolders with TRE and NOD), by path.
std::vector<std::filesystem::path> tileDirs(const std::filesystem::path& folder);
/// Whether some entry of the folder has that three-letter extension, in any ASCII case.
bool hasFile(const std::filesystem::path& folder, const std::string& extension);

}  // namespace pathwright::roads
