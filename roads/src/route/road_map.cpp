#include "route/road_map.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <future>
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
// Tiles decoding while the graph takes the one before them. None: each decoded tile is held
// until the graph has it, and one tile decoded ahead kept the first route's peak 3 MiB higher
// and was no faster, as the two threads' heaps then hand pages to and fro.
constexpr size_t kTilesAhead = 0;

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
        bool added = false;
        std::vector<std::pair<size_t, std::string>> failures;
        std::vector<size_t> met;
        for (size_t i = 0; i < tiles_.size(); ++i) {
            const MapTile& tile = tiles_[i];
            if (tile.read) continue;
            if (tile.bounds.east < west || tile.bounds.west > east || tile.bounds.north < south ||
                tile.bounds.south > north)
                continue;
            met.push_back(i);
        }
        // Tiles are decoded on other threads, at most kTilesAhead ahead of the graph, which
        // takes them in map order, so the graph is the same as when they are read one by one;
        // only the tile being taken and those decoding ahead of it are held at once. A decoding
        // thread's heap gives its pages back once the graph has the tile, where the calling
        // thread's heap would keep them for the graph's life.
        std::deque<std::future<RoadResult<PlacedTile>>> decoding;
        size_t launched = 0;
        auto launch = [&] {
            MapTile& tile = tiles_[met[launched++]];
            tile.read = true;
            const TileSource& source = tile.source;
            auto read = [&source]() -> RoadResult<PlacedTile> {
                auto roads = readTileFrom(source);
                if (!roads) return roads.error();
                return placeTile(std::move(*roads));
            };
            try {
                decoding.push_back(
                    std::async(met.size() == 1 ? std::launch::deferred : std::launch::async, read));
            } catch (const std::system_error&) {
                // No thread to be had: this tile is read when its turn comes.
                decoding.push_back(std::async(std::launch::deferred, read));
            }
        };
        for (size_t k = 0; k < met.size(); ++k) {
            try {
                while (launched < met.size() && launched <= k + kTilesAhead) launch();
                auto roads = decoding.front().get();
                decoding.pop_front();
                if (!roads) {
                    failures.emplace_back(met[k], roads.error().text());
                    continue;
                }
                graph_.addTile(*roads);
                added = true;
            } catch (...) {
                // A fault stops the route where reading one by one would have: the tiles
                // after this one stay untried.
                for (size_t later = k + 1; later < met.size(); ++later)
                    tiles_[met[later]].read = false;
                for (auto& rest : decoding)
                    if (rest.valid()) rest.wait();
                throw;
            }
        }
        for (const auto& [i, text] : failures) unreadableTile(tiles_[i].source, text);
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
        Leg leg;
        leg.line.reserve(found->points.size());
        for (const MapPoint& p : found->points)
            leg.line.push_back({degreesOf(p.lat), degreesOf(p.lon)});
        leg.metres = found->metres;
        leg.seconds = found->seconds;
        leg.from = {degreesOf(from->position.lat), degreesOf(from->position.lon)};
        leg.fromOffRoad = from->offRoad;
        leg.to = {degreesOf(to->position.lat), degreesOf(to->position.lon)};
        leg.toOffRoad = to->offRoad;
        return leg;
    }
    return outcome;
}

}  // namespace pathwright::roads
