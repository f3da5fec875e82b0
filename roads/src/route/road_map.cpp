// SPDX-License-Identifier: GPL-3.0-or-later
#include "route/road_map.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <system_error>

#include "img/img_file.h"
#include "img/map_refusal.h"
#include "logging/roads_log.h"
#include "text/utf8.h"

namespace pathwright::roads {
namespace {

namespace fs = std::filesystem;
using core::img::MapRefusal;

constexpr double kMargins[] = {0.5, 2.0, 6.0};
// How far past its bounds, in map units, a tile's nodes and lines may lie for a route to be
// worked out without it (its coordinates rounded to the units of its level).
constexpr int32_t kOverBounds = 8;
// The roads a route is first tried on: those near the box of its ends, grown by the box's
// larger side times this, and by at least kNearMetres.
constexpr double kNearGrowth = 0.5;
constexpr double kNearMetres = 1500;

// The box of a route's ends with room around it for the search to turn in.
Bounds nearBox(MapPoint start, MapPoint end) {
    const int64_t north = std::max(start.lat, end.lat), south = std::min(start.lat, end.lat);
    const int64_t east = std::max(start.lon, end.lon), west = std::min(start.lon, end.lon);
    const double c = std::cos((north + south) / 2.0 * kUnitDegrees * M_PI / 180.0);
    const double least = kNearMetres / (kUnitDegrees * kMetresPerDegree);
    const double side =
        std::max(static_cast<double>(north - south), c * static_cast<double>(east - west));
    const double grow = std::max(least, side * kNearGrowth);
    const double growLon = grow / std::max(c, 0.01);
    auto clamped = [](double v) {
        return static_cast<int32_t>(std::clamp(v, double{INT32_MIN}, double{INT32_MAX}));
    };
    return {
        clamped(static_cast<double>(north) + grow), clamped(static_cast<double>(east) + growLon),
        clamped(static_cast<double>(south) - grow), clamped(static_cast<double>(west) - growLon)};
}

bool asciiEqualIgnoringCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// The entries of a folder in listing order; false with the error when it cannot be listed.
bool listFolder(const fs::path& folder, std::vector<fs::directory_entry>& out,
                std::error_code& error) {
    fs::directory_iterator it(folder, error);
    if (error) return false;
    for (; it != fs::directory_iterator(); it.increment(error)) {
        if (error) return true;  // entries the listing cannot read are skipped
        out.push_back(*it);
    }
    return true;
}

std::string nameOf(const fs::path& path) {
    fs::path p = path;
    if (!p.has_filename()) p = p.parent_path();
    return core::text::utf8::lenient(p.stem().string());
}

RoadError refusal(MapRefusal kind, const fs::path& path) {
    const std::string name = nameOf(path);
    if (kind == MapRefusal::ntFormat)
        return RoadError::message(
            name +
            " is in Garmin's newer NT format, which the planner cannot read. Plan on a map in the "
            "older format, such as Duneway or an OpenStreetMap map made with mkgmap.");
    return RoadError::message(
        name +
        " is a locked Garmin map. Garmin encrypts its own maps (City Navigator, TopoActive, TOPO) "
        "for one GPS, so they cannot be planned on. Plan on an unlocked map, such as Duneway or "
        "an OpenStreetMap map.");
}

// Every tile folder of a map folder, routing data or not, for the refusal checks.
MapRefusal folderRefusal(const fs::path& gmap) {
    std::vector<fs::directory_entry> products;
    std::error_code error;
    if (!listFolder(gmap, products, error)) return MapRefusal::none;
    for (const auto& product : products) {
        if (!product.is_directory(error)) continue;
        std::vector<fs::directory_entry> tiles;
        if (!listFolder(product.path(), tiles, error)) continue;
        for (const auto& tile : tiles) {
            if (!tile.is_directory(error)) continue;
            const MapRefusal kind = core::img::refusalOfTileFolder(tile.path());
            if (kind != MapRefusal::none) return kind;
        }
    }
    return MapRefusal::none;
}

double degreesOf(int32_t units) { return units * kUnitDegrees; }

}  // namespace

const char* textOf(NoRoute reason) {
    switch (reason) {
        case NoRoute::noRoadNearStart:
            return "the map has no road near the start";
        case NoRoute::noRoadNearEnd:
            return "the map has no road near the end";
        case NoRoute::noWay:
            break;
    }
    return "the map has no way between the two points";
}

std::optional<fs::path> findGmap(const fs::path& folder) {
    std::error_code error;
    if (fs::is_regular_file(folder / "Info.xml", error)) return folder;
    std::vector<fs::directory_entry> entries;
    if (!listFolder(folder, entries, error)) {
        std::error_code ignored;
        if (fs::is_directory(folder, ignored))
            logging::error("maps: could not list " + folder.string() + ": " + error.message());
        return std::nullopt;
    }
    std::vector<fs::path> found;
    for (const auto& entry : entries)
        if (fs::is_regular_file(entry.path() / "Info.xml", error)) found.push_back(entry.path());
    if (found.empty()) return std::nullopt;
    return *std::min_element(found.begin(), found.end());
}

bool hasFile(const fs::path& folder, const std::string& extension) {
    std::vector<fs::directory_entry> entries;
    std::error_code error;
    if (!listFolder(folder, entries, error)) {
        logging::errorOfKind("tile folder unlisted", "maps: could not list the tile folder " +
                                                         folder.string() + ": " + error.message() +
                                                         "; it is left out");
        return false;
    }
    for (const auto& entry : entries) {
        std::string suffix = entry.path().extension().string();
        if (suffix.size() != 4) continue;
        if (asciiEqualIgnoringCase(suffix.substr(1), extension)) return true;
    }
    return false;
}

std::vector<fs::path> tileDirs(const fs::path& folder) {
    std::vector<fs::path> tiles;
    std::vector<fs::directory_entry> products;
    std::error_code error;
    if (!listFolder(folder, products, error)) {
        logging::error("maps: could not list " + folder.string() + ": " + error.message());
        return tiles;
    }
    for (const auto& product : products) {
        if (!product.is_directory(error)) continue;
        std::vector<fs::directory_entry> entries;
        if (!listFolder(product.path(), entries, error)) {
            logging::error("maps: could not list " + product.path().string() + ": " +
                           error.message() + "; its tiles are left out");
            continue;
        }
        for (const auto& entry : entries)
            if (entry.is_directory(error) && hasFile(entry.path(), "TRE") &&
                hasFile(entry.path(), "NOD"))
                tiles.push_back(entry.path());
    }
    std::sort(tiles.begin(), tiles.end());
    return tiles;
}

RoadResult<RoadMap> RoadMap::open(const fs::path& path) {
    RoadMap map;
    std::vector<TileSource> sources;
    std::error_code error;
    const bool isFile = fs::exists(path, error) && !fs::is_directory(path, error);
    if (isFile) {
        if (!core::img::isImg(path))
            return RoadError::message(path.string() +
                                      ": not a Garmin map (neither a map folder nor an .img)");
        auto img = core::img::ImgFile::open(path);
        if (!img) return img.error();
        if (const MapRefusal kind = core::img::refusalOf(*img); kind != MapRefusal::none)
            return refusal(kind, path);
        auto shared = std::make_shared<const core::img::ImgFile>(std::move(*img));
        const auto& directory = shared->directory();
        for (const std::string& name : shared->namesOfType("TRE")) {
            auto has = [&](const char* type) {
                return directory.count(core::img::ImgFile::key(name, type)) != 0;
            };
            if (has("NOD") && has("NET") && has("RGN"))
                sources.push_back(TileSource::container(name, shared));
        }
    } else {
        auto gmap = findGmap(path);
        if (!gmap)
            return RoadError::message(path.string() +
                                      ": not a Garmin map folder (no Info.xml in it)");
        if (const MapRefusal kind = folderRefusal(*gmap); kind != MapRefusal::none)
            return refusal(kind, path);
        for (const fs::path& tile : tileDirs(*gmap)) sources.push_back(TileSource::folder(tile));
    }
    for (TileSource& source : sources) {
        auto bounds = source.bounds();
        if (!bounds) {
            map.unreadableTile(source, bounds.error().text());
            continue;
        }
        map.tiles_.push_back({std::move(source), *bounds, false});
    }
    if (map.tiles_.empty())
        return RoadError::message(path.string() + ": no map tiles with routing data in it");
    return map;
}

MapBounds RoadMap::bounds() const {
    if (tiles_.empty()) return {};
    Bounds b = tiles_.front().bounds;
    for (const MapTile& tile : tiles_) {
        b.south = std::min(b.south, tile.bounds.south);
        b.west = std::min(b.west, tile.bounds.west);
        b.north = std::max(b.north, tile.bounds.north);
        b.east = std::max(b.east, tile.bounds.east);
    }
    return {degreesOf(b.south), degreesOf(b.west), degreesOf(b.north), degreesOf(b.east)};
}

bool RoadMap::covers(double lat, double lon) const {
    const int32_t y = unitsOfDegrees(lat), x = unitsOfDegrees(lon);
    return std::any_of(tiles_.begin(), tiles_.end(), [&](const MapTile& tile) {
        return y <= tile.bounds.north && y >= tile.bounds.south && x <= tile.bounds.east &&
               x >= tile.bounds.west;
    });
}

void RoadMap::unreadableTile(const TileSource& source, const std::string& error) {
    logging::errorOfKind("tile unreadable", "roads: could not read the tile " + source.describe() +
                                                ": " + error + "; routes there go without it");
    unreadable_.emplace_back(source.describe(), error);
}

size_t RoadMap::tilesTried() const {
    std::lock_guard hold(*busy_);
    return static_cast<size_t>(
        std::count_if(tiles_.begin(), tiles_.end(), [](const MapTile& t) { return t.read; }));
}

std::variant<Leg, NoRoute> RoadMap::route(double fromLat, double fromLon, double toLat,
                                          double toLon) {
    return routeBy(false, fromLat, fromLon, toLat, toLon);
}

bool RoadMap::readTiles(const std::vector<size_t>& met, bool record) {
    bool added = false;
    std::vector<std::pair<size_t, std::string>> failures;
    // The tiles are decoded one by one on this thread, in map order, and each is dropped once
    // the graph has it. Decoded on threads of their own, each with a heap of its own, the first
    // route took longer and held no less: a thread's start and its heap's fresh pages cost more
    // than the heap it gave back saved.
    auto decode = [&](size_t index) -> RoadResult<PlacedTile> {
        MapTile& tile = tiles_[index];
        tile.read = true;
        // A tile decoded near a box whose whole walk fails is read anew, and fails as it would.
        if (decoded_ && decoded_->first == index &&
            completeNetwork(decoded_->second, tile.source.describe())) {
            TileRoads roads = std::move(decoded_->second);
            decoded_.reset();
            return placeTile(std::move(roads));
        }
        if (auto found = std::find_if(kept_.begin(), kept_.end(),
                                      [&](const KeptTile& k) { return k.tile == index; });
            found != kept_.end()) {
            PlacedTile placed = std::move(found->placed);
            kept_.erase(found);
            return placed;
        }
        auto roads = readTileFrom(tile.source);
        if (!roads) return roads.error();
        return placeTile(std::move(*roads));
    };
    for (size_t k = 0; k < met.size(); ++k) {
        try {
            auto roads = decode(met[k]);
            if (!roads) {
                failures.emplace_back(met[k], roads.error().text());
                continue;
            }
            if (keeping_) {
                // addTile takes of a moved tile only its line points, and only as the graph's
                // first: the rest is kept whole, and startOver gives those points back.
                const bool take = graph_.linePoints.empty();
                const size_t points = roads->linePoints.size();
                graph_.addTile(std::move(*roads));
                kept_.push_back({met[k], std::move(*roads), take ? points : 0});
            } else {
                graph_.addTile(std::move(*roads));
            }
            added = true;
        } catch (...) {
            // A fault stops the route here: the tiles after this one stay untried.
            for (size_t later = k + 1; later < met.size(); ++later) tiles_[met[later]].read = false;
            throw;
        }
    }
    if (!record) return failures.empty() ? added : false;
    for (const auto& [i, text] : failures) unreadableTile(tiles_[i].source, text);
    return added;
}

void RoadMap::startOver() {
    for (KeptTile& k : kept_)
        if (k.takenPoints != 0)
            k.placed.linePoints.assign(
                graph_.linePoints.begin(),
                graph_.linePoints.begin() + static_cast<std::ptrdiff_t>(k.takenPoints));
    graph_ = RoutingGraph();
    scratch_ = RouteScratch();
    partSizes_.reset();
    for (size_t i : partTiles_) tiles_[i].read = false;
    partTiles_.clear();
    for (const std::vector<size_t>& batch : owed_)
        for (size_t i : batch) tiles_[i].read = false;
    // The windows of the routes answered on part of the graph, read as those routes would have.
    std::vector<std::vector<size_t>> owed;
    owed.swap(owed_);
    partial_ = false;
    for (const std::vector<size_t>& batch : owed)
        if (readTiles(batch, true)) graph_.joinBoundaries(3);
}

std::optional<Leg> RoadMap::routeNearby(bool shortest, MapPoint start, MapPoint end,
                                        const std::vector<size_t>& window) {
    const CostRule rule = shortest ? CostRule::shortest : CostRule::fastest;
    if (near_) {
        if (window.size() == 1 && window[0] == nearTile_) {
            if (auto found = routeNear(*near_, decoded_->second, start, end, rule))
                return legOf(found->found, found->from, found->to);
            // The tile whole is still owed, and gives the same route as the roads near this
            // route's ends where those show it: the planner's next leg is worked out there.
            TileRoads& tile = decoded_->second;
            const Bounds box = nearBox(start, end);
            near_.reset();
            if (walkNear(tile, box) || (tile.network && !tile.network->partial))
                if (auto near = nearGraph(tile, box))
                    if (auto found = routeNear(*near, tile, start, end, rule)) {
                        near_ = std::move(*near);
                        return legOf(found->found, found->from, found->to);
                    }
        }
        // The routes from here on read the tile whole.
        near_.reset();
        return std::nullopt;
    }
    const bool fresh = graph_.tilesAdded == 0 && !partial_ && owed_.empty() && !decoded_;
    // A tile a route has tried already, read or not, is the graph's to read.
    if (!fresh || window.size() != 1 || tiles_[window[0]].read) return std::nullopt;
    const size_t index = window[0];
    // A tile that fails to read is met again, and told, where the window is read whole. The
    // roads surely outside the box are read only once a route needs them.
    const Bounds box = nearBox(start, end);
    auto roads = readTileFrom(tiles_[index].source, &box);
    if (!roads) return std::nullopt;
    decoded_.emplace(index, std::move(*roads));
    auto near = nearGraph(decoded_->second, box);
    if (!near) return std::nullopt;
    auto found = routeNear(*near, decoded_->second, start, end, rule);
    if (!found) return std::nullopt;
    // Answered as the window read whole would answer it, which is owed to the routes after.
    tiles_[index].read = true;
    partial_ = true;
    owed_.push_back({index});
    near_ = std::move(*near);
    nearTile_ = index;
    return legOf(found->found, found->from, found->to);
}

std::optional<Leg> RoadMap::routeInside(bool shortest, MapPoint start, MapPoint end,
                                        const std::vector<size_t>& window) {
    // Only a graph no route has read into yet, or one of part of the earlier windows, can be
    // read into for part of this window.
    const bool fresh = graph_.tilesAdded == 0 && !partial_;
    if (!fresh && !partial_) return std::nullopt;
    // The graph as reading the whole window would make it: the tiles read so far (all of them
    // when no route has been answered on part of the graph) and the window's others.
    std::vector<size_t> batch, inside, outside;
    auto holds = [](const Bounds& b, MapPoint p) {
        return p.lat <= b.north && p.lat >= b.south && p.lon <= b.east && p.lon >= b.west;
    };
    for (size_t i : window) {
        if (!owedTile(i) && !tiles_[i].read) batch.push_back(i);
        if (holds(tiles_[i].bounds, start) || holds(tiles_[i].bounds, end)) inside.push_back(i);
    }
    // The tiles of that graph which this one would lack once it holds the ends' tiles.
    for (size_t i = 0; i < tiles_.size(); ++i)
        if ((owedTile(i) || std::find(batch.begin(), batch.end(), i) != batch.end()) &&
            !tiles_[i].read && std::find(inside.begin(), inside.end(), i) == inside.end())
            outside.push_back(i);
    if (inside.empty() || outside.empty()) return std::nullopt;
    // A graph of part of the window grows only in map order: tiles the ends need that it lacks
    // would be numbered after those it holds.
    std::vector<size_t> missing;
    for (size_t i : inside)
        if (!tiles_[i].read) missing.push_back(i);
    if (!missing.empty() && !fresh) return std::nullopt;
    // Another tile meets these only through its nodes: at a node's position, or by a join of 3
    // units from a boundary node. The maps read here keep their nodes and lines inside their
    // bounds (mkgmap clips every road to its tile), which the tiles read are checked for; a map
    // that does not is read window by window.
    auto grown = [](const Bounds& b, int32_t by) {
        return Bounds{b.north + by, b.east + by, b.south - by, b.west - by};
    };
    std::vector<Bounds> zones;
    for (size_t i : outside) zones.push_back(grown(tiles_[i].bounds, kOverBounds + 3));
    // A route whose ends' box reaches another tile leaves the tiles of its ends, mostly.
    const Bounds box{std::max(start.lat, end.lat), std::max(start.lon, end.lon),
                     std::min(start.lat, end.lat), std::min(start.lon, end.lon)};
    for (const Bounds& z : zones)
        if (!(z.east < box.west || z.west > box.east || z.north < box.south || z.south > box.north))
            return std::nullopt;

    if (!missing.empty()) {
        partial_ = true;
        partTiles_.insert(partTiles_.end(), missing.begin(), missing.end());
        // The tiles tried are kept, so a try that fails is not decoded again with the window:
        // a town's tile may hold no part as large as the snaps ask for.
        keeping_ = true;
        const bool read = readTiles(missing, false);
        keeping_ = false;
        if (!read) return std::nullopt;
        graph_.joinBoundaries(3);
        partSizes_.reset();
        std::vector<Bounds> own;
        for (size_t i : inside) own.push_back(grown(tiles_[i].bounds, kOverBounds));
        auto kept = [&](MapPoint p) {
            return std::any_of(own.begin(), own.end(),
                               [&](const Bounds& b) { return holds(b, p); });
        };
        if (!std::all_of(graph_.positions.begin(), graph_.positions.end(), kept) ||
            !std::all_of(graph_.linePoints.begin(), graph_.linePoints.end(), kept))
            return std::nullopt;
    }
    if (!partSizes_) partSizes_ = graph_.partSizesWhere();
    const std::vector<uint32_t>& sizes = *partSizes_;
    if (std::find_if(sizes.begin(), sizes.end(), [](uint32_t n) { return n >= 1000; }) ==
        sizes.end())
        return std::nullopt;
    // A route inside one tile mostly needs no other once its graph has a part that large: the
    // tile's copy beside the graph would be most of what the route holds at its peak.
    if (missing.size() == 1) kept_.clear();
    std::vector<bool> fence(graph_.positions.size(), false);
    for (size_t n = 0; n < fence.size(); ++n)
        for (const Bounds& z : zones)
            if (holds(z, graph_.positions[n])) fence[n] = true;
    // A part with a node that could meet another tile's could grow past the size that snaps.
    const std::vector<uint32_t> grownSizes = graph_.partSizesWhere(fence, 1000);
    auto snapped = [&](MapPoint p) -> std::optional<Snap> {
        auto snap = graph_.snapWhere(p.lat, p.lon, sizes);
        if (!snap) return std::nullopt;
        auto wider = graph_.snapWhere(p.lat, p.lon, grownSizes, 1);
        if (!wider || wider->line != snap->line || !(wider->position == snap->position) ||
            wider->along != snap->along || wider->offRoad != snap->offRoad)
            return std::nullopt;
        // Every line of another tile lies further off than the road found.
        const double c = std::cos(static_cast<double>(p.lat) * kUnitDegrees * M_PI / 180.0);
        const double units = double{snap->offRoad} / (kUnitDegrees * kMetresPerDegree);
        for (const Bounds& z : zones) {
            const double lat = p.lat, lon = p.lon;
            const double dy = std::max({0.0, z.south - lat, lat - z.north});
            const double dx = c * std::max({0.0, z.west - lon, lon - z.east});
            if (std::sqrt(dx * dx + dy * dy) <= units * 1.01 + 1) return std::nullopt;
        }
        return snap;
    };
    auto from = snapped(start);
    if (!from) return std::nullopt;
    auto to = snapped(end);
    if (!to) return std::nullopt;
    bool fenced = false;
    auto found = graph_.route(*from, *to, shortest ? CostRule::shortest : CostRule::fastest,
                              scratch_, &fence, fenced);
    if (!found || fenced) return std::nullopt;
    if (!batch.empty()) owed_.push_back(std::move(batch));
    partial_ = true;
    return legOf(*found, *from, *to);
}

bool RoadMap::owedTile(size_t i) const {
    return std::any_of(owed_.begin(), owed_.end(), [&](const std::vector<size_t>& batch) {
        return std::find(batch.begin(), batch.end(), i) != batch.end();
    });
}

Leg RoadMap::legOf(const FoundRoute& found, const Snap& from, const Snap& to) {
    Leg leg;
    leg.line.reserve(found.points.size());
    for (const MapPoint& p : found.points) leg.line.push_back({degreesOf(p.lat), degreesOf(p.lon)});
    leg.metres = found.metres;
    leg.seconds = found.seconds;
    leg.from = {degreesOf(from.position.lat), degreesOf(from.position.lon)};
    leg.fromOffRoad = from.offRoad;
    leg.to = {degreesOf(to.position.lat), degreesOf(to.position.lon)};
    leg.toOffRoad = to.offRoad;
    return leg;
}

std::variant<Leg, NoRoute> RoadMap::routeBy(bool shortest, double fromLat, double fromLon,
                                            double toLat, double toLon) {
    std::lock_guard hold(*busy_);
    // A NaN yields to the other value of the pair.
    auto lower = [](double a, double b) {
        return std::isnan(a) ? b : std::isnan(b) ? a : std::min(a, b);
    };
    auto upper = [](double a, double b) {
        return std::isnan(a) ? b : std::isnan(b) ? a : std::max(a, b);
    };
    const double minLat = lower(fromLat, toLat), maxLat = upper(fromLat, toLat);
    const double minLon = lower(fromLon, toLon), maxLon = upper(fromLon, toLon);
    const MapPoint start{unitsOfDegrees(fromLat), unitsOfDegrees(fromLon)};
    const MapPoint end{unitsOfDegrees(toLat), unitsOfDegrees(toLon)};

    NoRoute outcome = NoRoute::noRoadNearStart;
    for (size_t window = 0; window < std::size(kMargins); ++window) {
        const double m = kMargins[window];
        const int32_t south = unitsOfDegrees(minLat - m), west = unitsOfDegrees(minLon - m);
        const int32_t north = unitsOfDegrees(maxLat + m), east = unitsOfDegrees(maxLon + m);
        std::vector<size_t> within;
        for (size_t i = 0; i < tiles_.size(); ++i) {
            const MapTile& tile = tiles_[i];
            if (tile.bounds.east < west || tile.bounds.west > east || tile.bounds.north < south ||
                tile.bounds.south > north)
                continue;
            within.push_back(i);
        }
        if (window == 0) {
            // Routes answered near their ends leave the graph empty, to be read anew, not in
            // part.
            const bool answeredNear = near_.has_value();
            try {
                if (auto leg = routeNearby(shortest, start, end, within)) return *leg;
            } catch (...) {
                // A fault comes again where the tile is read whole.
                near_.reset();
            }
            // The first window's answer, when it can be had from the tiles of the route's ends
            // alone: the others are read only once a route needs them, as the windows of
            // earlier routes would have read them.
            try {
                if (!answeredNear)
                    if (auto leg = routeInside(shortest, start, end, within)) {
                        kept_.clear();
                        return *leg;
                    }
            } catch (...) {
                // A fault comes again where reading the window whole meets it.
                keeping_ = false;
                kept_.clear();
            }
            if (partial_ || !owed_.empty()) startOver();
        }
        std::vector<size_t> met;
        for (size_t i : within)
            if (!tiles_[i].read) met.push_back(i);
        bool added = false;
        try {
            added = readTiles(met, true);
        } catch (...) {
            kept_.clear();
            decoded_.reset();
            throw;
        }
        // A tile kept and not read again with the window is not wanted by this route.
        kept_.clear();
        decoded_.reset();
        if (added) {
            graph_.joinBoundaries(3);
            partSizes_.reset();
        } else if (window > 0) {
            continue;
        }
        if (!partSizes_) partSizes_ = graph_.partSizesWhere();
        auto from = graph_.snapWhere(start.lat, start.lon, *partSizes_);
        if (!from) {
            outcome = NoRoute::noRoadNearStart;
            continue;
        }
        auto to = graph_.snapWhere(end.lat, end.lon, *partSizes_);
        if (!to) {
            outcome = NoRoute::noRoadNearEnd;
            continue;
        }
        auto found =
            graph_.route(*from, *to, shortest ? CostRule::shortest : CostRule::fastest, scratch_);
        if (!found) {
            outcome = NoRoute::noWay;
            continue;
        }
        return legOf(*found, *from, *to);
    }
    return outcome;
}

}  // namespace pathwright::roads
