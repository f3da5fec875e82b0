// SPDX-License-Identifier: GPL-3.0-or-later
#include "draw/base_map.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <limits>

#include "base/utf8.h"
#include "logging/roads_log.h"
#include "tile/bytes.h"
#include "tile/tile_source.h"

namespace pathwright::roads {
namespace {

namespace fs = std::filesystem;
using core::img::ImgFile;

// Opens a map from a single image file or from a folder with Info.xml, and hands out what drawing
// needs from its tiles: bounds, shapes and labels. BaseMap::open gathers candidates, reads their
// TRE and the start of their RGN, and keeps those with content. Shapes are decoded later, one
// subdivision at a time, and cached; labels are loaded when a tile's names are first asked for. A
// tile or subdivision that cannot be read is logged and left out while the rest is still drawn.
// The tile numbers that the methods take are indexes into tiles_, whose order is settled in open.
std::error_code mapError() { return {errno, std::generic_category()}; }

// stat follows symbolic links, so a link to a folder counts as one; a path that cannot be examined
// gives false.
bool isFolder(const fs::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool isPlainFile(const fs::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The entries of a folder in the order the system lists them, or the system's error.
RoadResult<std::vector<fs::path>> listFolder(const fs::path& folder) {
    DIR* listing = ::opendir(folder.c_str());
    if (listing == nullptr) return RoadError::io(folder.string(), mapError());
    std::vector<fs::path> entries;
    while (dirent* entry = ::readdir(listing)) {
        const std::string name = entry->d_name;
        // Without this skip the folder itself and its parent would be searched as if they were
        // entries.
        if (name == "." || name == "..") continue;
        entries.push_back(folder / name);
    }
    ::closedir(listing);
    return entries;
}

// For the folder "/maps", "/maps: Permission denied" becomes "Permission denied"; a text without
// that prefix comes back whole.
std::string systemText(const RoadError& error, const fs::path& path) {
    // RoadError::io puts the path first; the log lines name the folder themselves.
    const std::string prefix = path.string() + ": ";
    const std::string& text = error.text();
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test.
    return text.rfind(prefix, 0) == 0 ? text.substr(prefix.size()) : text;
}

// The folder that holds Info.xml: the folder itself, or the first of its entries (by path)
// that holds one.
std::optional<fs::path> infoFolder(const fs::path& folder) {
    if (isPlainFile(folder / "Info.xml")) return folder;
    auto entries = listFolder(folder);
    if (!entries) {
        // A path that is not a folder gives no log line here; the caller gets nothing in both
        // cases and open turns that into its own error.
        if (isFolder(folder))
            logging::error("maps: could not list " + folder.string() + ": " +
                           systemText(entries.error(), folder));
        return std::nullopt;
    }
    std::vector<fs::path> holding;
    for (const fs::path& entry : *entries)
        if (isPlainFile(entry / "Info.xml")) holding.push_back(entry);
    if (holding.empty()) return std::nullopt;
    // The system lists entries in no fixed order, so sorting makes the choice the same on each run
    // when several entries hold an Info.xml.
    std::sort(holding.begin(), holding.end());
    return holding.front();
}

// Tiles lie two levels down, as folder/product/tile, and count only with both a TRE and an RGN. A
// product that cannot be listed costs only its own tiles.
std::vector<fs::path> tileFolders(const fs::path& folder) {
    std::vector<fs::path> tiles;
    auto products = listFolder(folder);
    if (!products) {
        logging::error("map: could not list " + folder.string() + ": " +
                       systemText(products.error(), folder));
        return tiles;
    }
    for (const fs::path& product : *products) {
        if (!isFolder(product)) continue;
        auto entries = listFolder(product);
        if (!entries) {
            logging::errorOfKind("map folder unlisted", "map: could not list " + product.string() +
                                                            ": " +
                                                            systemText(entries.error(), product) +
                                                            "; its tiles are not drawn");
            continue;
        }
        for (const fs::path& entry : *entries) {
            if (!isFolder(entry)) continue;
            if (findFile(entry, "TRE") && findFile(entry, "RGN")) tiles.push_back(entry);
        }
    }
    // The order found here carries through to the tile indexes, which therefore do not depend on
    // how the system lists folders.
    std::sort(tiles.begin(), tiles.end());
    return tiles;
}

std::string lastComponent(const fs::path& path) {
    fs::path named = path;
    // A path that ends in a slash has an empty filename: "/maps/alps/" is first cut to
    // "/maps/alps", which then gives "alps".
    if (!named.has_filename()) named = named.parent_path();
    return base::utf8::lenient(named.filename().string());
}

// Works like lastComponent but also drops the last extension, so "/maps/alps.img" gives "alps".
std::string stemOf(const fs::path& path) {
    fs::path named = path;
    if (!named.has_filename()) named = named.parent_path();
    return base::utf8::lenient(named.stem().string());
}

// A tile that has been found but not yet read; readDrawTile moves both fields into the DrawTile if
// the tile is kept.
struct Candidate {
    std::string name;
    MapSource source;
};

// Reads one tile's TRE and RGN header; nothing (and no message) when no level has content.
RoadResult<std::optional<std::unique_ptr<DrawTile>>> readDrawTile(Candidate candidate) {
    using Found = std::optional<std::unique_ptr<DrawTile>>;
    auto treBytes = candidate.source.readWhole("TRE");
    if (!treBytes) return treBytes.error();
    // The outer result carries a failed read, the inner optional a TRE that is absent; here both
    // end as errors.
    if (!treBytes->has_value()) return RoadError::message(candidate.name + ": no TRE");
    auto tre = readTre(Bytes(std::move(**treBytes), "TRE"));
    if (!tre) return tre.error();
    // 29 bytes are just enough for the header fields used below: the last is the four-byte value
    // at 0x19, which fills bytes 25 to 28.
    auto head = candidate.source.readRgn(0, 29);
    if (!head) return head.error();
    auto tile = std::make_unique<DrawTile>();
    const Bytes rgn(std::move(*head), "RGN");
    auto header = guarded([&] {
        rgn.checkSignature("RGN");
        return std::pair<uint32_t, uint32_t>(rgn.u32(0x15), rgn.u32(0x19));
    });
    if (!header) return header.error();
    tile->rgnStart = header->first;
    tile->rgnLength = header->second;
    for (size_t level = 0; level < tre->levels.size(); ++level) {
        // A level counts as soon as one subdivision on it has non-zero content. The indexes are
        // added in ascending order and are valid for tre.levels.
        const bool content = std::any_of(
            tre->subdivisions.begin(), tre->subdivisions.end(),
            [&](const TreSubdivision& s) { return s.level == level && s.content != 0; });
        if (content) tile->levelsWithContent.push_back(level);
    }
    // An empty success, unlike an error, lets open pass over the tile. It also guarantees that a
    // kept tile has at least one entry in levelsWithContent, which finestLevel and coarsestLevel
    // need when they call front().
    if (tile->levelsWithContent.empty()) return Found();
    tile->name = std::move(candidate.name);
    tile->tre = std::move(*tre);
    tile->source = std::move(candidate.source);
    return Found(std::move(tile));
}

double degrees(int32_t units) { return units * degreesPerUnit; }

}  // namespace

// Picks the level with the most bits among those with content; on a tie the later one wins. With
// bits 24, 22 and 22 the result is level 0.
size_t DrawTile::finestLevel() const {
    size_t best = levelsWithContent.front();
    for (size_t level : levelsWithContent)
        if (tre.levels[level].bits >= tre.levels[best].bits) best = level;
    return best;
}

// The strict comparison keeps the earlier level on a tie: with bits 24, 22 and 22 the result is
// level 1.
size_t DrawTile::coarsestLevel() const {
    size_t best = levelsWithContent.front();
    for (size_t level : levelsWithContent)
        if (tre.levels[level].bits < tre.levels[best].bits) best = level;
    return best;
}

int32_t toMapUnits(double degreesValue) {
    const double units = std::round(degreesValue / degreesPerUnit);
    // Written as a negated comparison so that NaN, for which each comparison is false, also
    // returns here. The cast at the end would be undefined for NaN or for a value out of range.
    if (!(units > double(std::numeric_limits<int32_t>::min())))
        return std::numeric_limits<int32_t>::min();
    if (units >= double(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(units);
}

// Width and height are half extents in the level's coarser units, and the shift brings them to map
// units. With lat 1000, height 5 and shift 4, the half height is 80 and the box runs from 920 to
// 1080. The sums are made in 64 bits and then clamped, so a box near the limits is cut off instead
// of wrapping round.
Bounds subdivisionBox(const TreSubdivision& s, unsigned shift) {
    const int64_t halfWidth = int64_t{s.width} << shift;
    const int64_t halfHeight = int64_t{s.height} << shift;
    auto narrow = [](int64_t v) {
        return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
    };
    return {narrow(s.lat + halfHeight), narrow(s.lon + halfWidth), narrow(s.lat - halfHeight),
            narrow(s.lon - halfWidth)};
}

// One bad tile does not make this fail: it returns an error when the path cannot be opened as a
// map or when no drawable tile is left.
RoadResult<std::unique_ptr<BaseMap>> BaseMap::open(const fs::path& path) {
    auto map = std::unique_ptr<BaseMap>(new BaseMap());
    map->name_ = stemOf(path);
    std::vector<Candidate> candidates;
    if (isPlainFile(path)) {
        auto img = ImgFile::open(path);
        if (!img) return img.error();
        // Maps in the NT format keep their tiles in GMP subfiles, which these decoders cannot read.
        if (!img->namesOfType("GMP").empty() && img->namesOfType("TRE").empty())
            return RoadError::message(map->name_ +
                                      " is in Garmin's newer NT format, which cannot be drawn");
        auto opened = core::img::openRegular(path);
        if (!opened) return opened.error();
        const int fd = *opened;
        // The tile sources share this handle and the parsed directory through shared pointers, so
        // both live as long as some tile still uses them.
        auto handle = std::make_shared<SharedHandle>(fd);
        auto shared = std::make_shared<const ImgFile>(std::move(*img));
        for (const std::string& name : shared->namesOfType("TRE")) {
            // A TRE without an RGN of the same name has no shapes to draw, so it is passed over
            // without a message.
            if (shared->directory().count(ImgFile::key(name, "RGN")) == 0) continue;
            candidates.push_back({name, MapSource::container(name, shared, handle)});
        }
    } else {
        const auto folder = infoFolder(path);
        if (!folder)
            return RoadError::message(path.string() +
                                      ": not a Garmin map folder (no Info.xml in it)");
        for (const fs::path& tileFolder : tileFolders(*folder)) {
            // tileFolders returns only the folders, so the files are looked up again; a folder
            // that has changed in the meantime is skipped.
            auto tre = findFile(tileFolder, "TRE");
            auto rgn = findFile(tileFolder, "RGN");
            if (!tre || !rgn) continue;
            // The LBL file is optional: a tile without one is still drawn, and labels() reports
            // the absence when names are first asked for.
            auto lbl = findFile(tileFolder, "LBL");
            std::optional<fs::path> labels;
            if (lbl) labels = *lbl;
            candidates.push_back(
                {lastComponent(tileFolder), MapSource::folder(*tre, *rgn, std::move(labels))});
        }
    }
    for (Candidate& candidate : candidates) {
        // Taken before the candidate is moved away, because the messages below still need it.
        const std::string description = candidate.source.describe();
        auto tile = readDrawTile(std::move(candidate));
        if (!tile) {
            logging::errorOfKind("map tile unreadable",
                                 "map: the tile " + description + " cannot be drawn: " +
                                     tile.error().text() + "; the map is drawn without it");
            map->unreadable_.emplace_back(description, tile.error().text());
            continue;
        }
        // An empty optional is a readable tile without content; it is dropped and not counted
        // among the unreadable ones.
        if (*tile) map->tiles_.push_back(std::move(**tile));
    }
    const auto& tiles = map->tiles_;
    // A lone tile would pass the test below with nothing to compare against, and would then be
    // missing from bounds and the index.
    if (tiles.size() >= 2) {
        // The overview is a tile whose finest level has fewer bits than the coarsest level of each
        // other tile. A tile that stops at 18 bits qualifies beside tiles that start at 20, but
        // not beside one that starts at 18. At most one tile can meet this, so the search ends at
        // the first.
        for (size_t i = 0; i < tiles.size() && !map->overview_; ++i) {
            const DrawTile& t = *tiles[i];
            const uint8_t finest = t.tre.levels[t.finestLevel()].bits;
            bool coarser = true;
            for (size_t j = 0; j < tiles.size() && coarser; ++j) {
                if (j == i) continue;
                const DrawTile& other = *tiles[j];
                if (finest >= other.tre.levels[other.coarsestLevel()].bits) coarser = false;
            }
            if (coarser) map->overview_ = i;
        }
    }
    if (tiles.empty())
        return RoadError::message(path.string() + ": no map tiles that can be drawn in it");
    std::string note = "map: drawing " + map->name_ + ": " +
                       std::to_string(tiles.size() - (map->overview_ ? 1 : 0)) + " tiles";
    if (map->overview_) note += " and an overview";
    if (!map->unreadable_.empty())
        note += "; " + std::to_string(map->unreadable_.size()) + " left out";
    logging::note(note);
    std::vector<size_t> pending;
    // Comparing an index with an empty optional counts as unequal, so without an overview all
    // tiles go into the index.
    for (size_t i = 0; i < tiles.size(); ++i)
        if (i != map->overview_) pending.push_back(i);
    map->index_ = PlaceIndex(std::move(pending));
    return map;
}

// Gives south, west, north and east in degrees. The overview is left out so that its extent does
// not stretch the result; since it exists only beside other tiles, an opened map has at least one
// box to join.
std::array<double, 4> BaseMap::bounds() const {
    std::optional<Bounds> all;
    for (size_t i = 0; i < tiles_.size(); ++i) {
        if (i == overview_) continue;
        const Bounds& b = tiles_[i]->tre.bounds;
        if (!all) {
            all = b;
            continue;
        }
        all->south = std::min(all->south, b.south);
        all->west = std::min(all->west, b.west);
        all->north = std::max(all->north, b.north);
        all->east = std::max(all->east, b.east);
    }
    if (!all) return {0, 0, 0, 0};
    return {degrees(all->south), degrees(all->west), degrees(all->north), degrees(all->east)};
}

// The box is in map units, and the results are positions in the tile's subdivision list, the same
// numbers that shapes() takes. An unknown tile or level throws through at().
std::vector<size_t> BaseMap::subdivisionsIn(size_t tile, size_t level, const Bounds& box) const {
    const Tre& tre = tiles_.at(tile)->tre;
    const unsigned shift = shiftOf(tre.levels.at(level));
    std::vector<size_t> found;
    for (size_t s = 0; s < tre.subdivisions.size(); ++s) {
        const TreSubdivision& sub = tre.subdivisions[s];
        if (sub.level != level || sub.content == 0) continue;
        if (boxesMeet(subdivisionBox(sub, shift), box)) found.push_back(s);
    }
    return found;
}

RoadResult<Shapes> BaseMap::decodeSubdivision(size_t tile, size_t subdivision) const {
    const DrawTile& t = *tiles_.at(tile);
    const auto& list = t.tre.subdivisions;
    const TreSubdivision& s = list.at(subdivision);
    // This must come before the level's shift is looked up below, since that access has no range
    // check of its own.
    if (s.level >= t.tre.levels.size())
        return RoadError::message("a part on a level the map does not have");
    const uint64_t start = uint64_t{t.rgnStart} + s.rgnOffset;
    // A subdivision's data ends where the next one in the list begins, and the last ends with the
    // RGN data. With rgnStart 125 and offsets 0 and 40, the first covers 125 to 165. The sums use
    // 64 bits so that large offsets cannot wrap round.
    const uint64_t end = subdivision + 1 < list.size()
                             ? uint64_t{t.rgnStart} + list[subdivision + 1].rgnOffset
                             : uint64_t{t.rgnStart} + t.rgnLength;
    if (end < start)
        return RoadError::message("its data runs backwards (" + hex(start) + " to " + hex(end) +
                                  ")");
    auto bytes = t.source.readRgn(start, end - start);
    if (!bytes) return bytes.error();
    const Bytes rgn(std::move(*bytes), "RGN");
    // The four slots are two kinds of points, then lines, then areas; an empty slot means the
    // subdivision has none of that kind.
    auto ranges = chunkRanges(rgn, 0, rgn.size(), s.content);
    if (!ranges) return ranges.error();
    const unsigned shift = shiftOf(t.tre.levels[s.level]);
    Shapes shapes;
    // Both kinds of points go into one list, the first kind ahead of the second.
    for (int kind = 0; kind < 2; ++kind) {
        if (!(*ranges)[kind]) continue;
        auto points = readPoints(rgn, (*ranges)[kind]->start, (*ranges)[kind]->end, s, shift);
        if (!points) return points.error();
        shapes.points.insert(shapes.points.end(), points->begin(), points->end());
    }
    for (int kind = 2; kind < 4; ++kind) {
        if (!(*ranges)[kind]) continue;
        // Lines and areas share one reader; the last argument is true for areas, and only the
        // first half of the returned pair is used.
        auto read =
            readShapes(rgn, (*ranges)[kind]->start, (*ranges)[kind]->end, s, shift, kind == 3);
        if (!read) return read.error();
        (kind == 2 ? shapes.lines : shapes.areas) = std::move(read->first);
    }
    return shapes;
}

// Does not return a decoding error: a failure is logged and becomes an empty Shapes. The shared
// pointer keeps the shapes alive for the caller, whatever happens to the cache entry.
std::shared_ptr<const Shapes> BaseMap::shapes(size_t tile, size_t subdivision) const {
    const ShapeCache::Key key{tile, subdivision};
    if (auto cached = cache_.find(key)) return cached;
    auto decoded = decodeSubdivision(tile, subdivision);
    std::shared_ptr<const Shapes> shapes;
    if (decoded) {
        shapes = std::make_shared<const Shapes>(std::move(*decoded));
    } else {
        // Plain indexing is enough here, because decodeSubdivision has already passed both numbers
        // through at().
        const DrawTile& t = *tiles_[tile];
        logging::errorOfKind("map subdivision unreadable",
                             "map: part " + std::to_string(t.tre.subdivisions[subdivision].number) +
                                 " of the tile " + t.source.describe() + " cannot be read: " +
                                 decoded.error().text() + "; drawn without it");
        shapes = std::make_shared<const Shapes>();
    }
    // The empty result of a failure is cached too, so while the entry stays, later requests
    // neither read the data nor log the error again.
    cache_.insert(key, shapes);
    return shapes;
}

// Loads the names once per tile, even when several threads ask together: the others wait for the
// first. A failure returns normally from the lambda and so counts as done, which means one
// message, no second try, and nullptr from then on. The pointer refers to data inside the tile and
// must not outlive it.
const Labels* BaseMap::labels(size_t tile) const {
    const DrawTile& t = *tiles_.at(tile);
    std::call_once(t.labelsOnce, [&] {
        const std::string description = t.source.describe();
        auto bytes = t.source.readWhole("LBL");
        if (!bytes) {
            logging::errorOfKind("map labels unreadable",
                                 "map: could not read the names of the tile " + description + ": " +
                                     bytes.error().text() + "; it is drawn without names");
            return;
        }
        if (!bytes->has_value()) {
            logging::errorOfKind("map labels missing", "map: the tile " + description +
                                                           " has no names (no LBL); it is drawn "
                                                           "without them");
            return;
        }
        auto parsed = Labels::parse(std::move(**bytes));
        if (!parsed) {
            logging::errorOfKind("map labels unreadable",
                                 "map: the names of the tile " + description + " cannot be read: " +
                                     parsed.error().text() + "; it is drawn without names");
            return;
        }
        const uint16_t page = parsed->codePage();
        // Only a warning: the labels are kept whatever the codepage, and 0 passes without a
        // message.
        if (page != 0 && page != 1250 && page != 1251 && page != 1252)
            logging::errorOfKind("map codepage", "map: the names of the tile " + description +
                                                     " are in codepage " + std::to_string(page) +
                                                     ", which is read as 1252: some letters may "
                                                     "be wrong");
        t.labels = std::move(*parsed);
    });
    return t.labels ? &*t.labels : nullptr;
}

std::optional<std::string> BaseMap::pointLabel(size_t tile, const RgnPoint& point) const {
    const Labels* names = labels(tile);
    if (names == nullptr) return std::nullopt;
    // For an ordinary point the label value leads straight to the text; for a point of interest it
    // must first be turned into a label by poiLabel, which may find none.
    if (!point.pointOfInterest) return names->text(point.label);
    const auto label = names->poiLabel(point.label);
    if (!label) return std::nullopt;
    return names->text(*label);
}

// The result is a score for ranking tiles, not a distance. The distance to the box counts a
// thousandfold and the distance to its centre breaks near ties: a box 2 km away with its centre at
// 10 km scores 2010. Among boxes that contain the position, the one with the nearest centre comes
// first.
double BaseMap::kmToTile(size_t tile, double lat, double lon) const {
    const Bounds& b = tiles_.at(tile)->tre.bounds;
    // A box turned inside out has no nearest point: such tiles come last.
    if (b.south > b.north || b.west > b.east) return std::numeric_limits<double>::infinity();
    // Clamping gives the nearest point of the box, or the position itself when it lies inside.
    // std::clamp needs its lower limit not above the upper, which the check above ensures.
    const double nearLat = std::clamp(lat, degrees(b.south), degrees(b.north));
    const double nearLon = std::clamp(lon, degrees(b.west), degrees(b.east));
    // Each edge is halved before adding because the sum of two large 32-bit values could overflow;
    // rounding shifts the centre by one unit at most.
    const double centreLat = degrees(b.south / 2 + b.north / 2);
    const double centreLon = degrees(b.west / 2 + b.east / 2);
    return 1000 * searchKm(lat, lon, nearLat, nearLon) + searchKm(lat, lon, centreLat, centreLon);
}

}  // namespace pathwright::roads
