// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pathwright::testkit {

/// Whether java and mkgmap can be run here; tests that need a built map skip without them.
bool mkgmapAvailable();

/// Builds a map from OSM texts with mkgmap (--route --net --index, then `options`, e.g.
/// "--gmapi") and gives the folder holding mkgmap's output. Each text becomes one input file
/// and so one tile (tile names 63240001, 63240002, ... unless the options say otherwise).
/// Built once per build tree and kept under it by the hash of the texts and options (or in the
/// folder PW_MKGMAP_CACHE names, which trees may share); two test processes building the same
/// map at once both end with the same complete folder.
/// Nothing when mkgmap is missing (the caller skips) or fails (reported as a test failure).
std::optional<std::filesystem::path> mkgmapMap(const std::vector<std::string>& osmTexts,
                                               const std::vector<std::string>& options = {});
std::optional<std::filesystem::path> mkgmapMap(const std::string& osmText,
                                               const std::vector<std::string>& options = {});

/// Whether mkgmap-splitter can be run here as well.
bool splitterAvailable();

/// One of the real OpenStreetMap extracts kept in the shared data folder beside the checkout
/// (`../shared/data/osm/NAME`, or one folder further up), or nothing when it is not there.
std::optional<std::filesystem::path> osmExtract(const std::string& name);

/// Builds a map with mkgmap from an OSM file (XML, gzipped XML or PBF), as mkgmapMap does; with
/// `tileNodes`, mkgmap-splitter first cuts the file into tiles of at most that many nodes. Kept
/// under the build tree by the hash of the file's bytes, the options and the tile size.
/// Nothing when a tool is missing (the caller skips) or fails (reported as a test failure).
std::optional<std::filesystem::path> mkgmapMapOfFile(const std::filesystem::path& osm,
                                                     const std::vector<std::string>& options = {},
                                                     int tileNodes = 0);

/// One way of a drawn grid: the letters of its nodes in order and its OSM tags.
struct GridWay {
    std::string nodes;
    std::map<std::string, std::string> tags;
};

/// A turn restriction of a drawn grid: from the way at index `from` over the node `via` onto
/// the way at index `to` (indices into the ways), of an OSM restriction kind ("no_left_turn").
struct GridRestriction {
    size_t from = 0;
    char via = 0;
    size_t to = 0;
    std::string kind;
};

/// Where a drawing lies: its top left letter cell and the size of one character cell.
struct GridPlace {
    double north = 45.0;
    double west = 7.0;
    double metresPerCell = 100.0;
    /// When set, the OSM file carries these bounds (south, west, north, east), so a tile built
    /// from it ends there; mkgmap marks the nodes on that edge as boundary nodes.
    std::optional<std::vector<double>> bounds;
};

/// Turns an ASCII drawing into OSM text: every letter or digit is a node placed by its row and
/// column (rows run south, columns east), and the ways and restrictions join them by letter.
/// Node ids follow the order in which the letters first appear, read row by row.
std::string gridOsm(std::string_view drawing, const std::vector<GridWay>& ways,
                    const std::vector<GridRestriction>& restrictions = {},
                    const GridPlace& place = {});

/// The position (lat, lon) of a letter of a drawing as `gridOsm` places it.
std::optional<std::pair<double, double>> gridPosition(std::string_view drawing, char letter,
                                                      const GridPlace& place = {});

}  // namespace pathwright::testkit

/// Binds `name` to the folder of a map built by mkgmap, or skips the test when mkgmap is missing.
#define PW_MKGMAP_MAP_OR_SKIP(name, ...)                                                     \
    auto name##Built = ::pathwright::testkit::mkgmapMap(__VA_ARGS__);                        \
    if (!name##Built) {                                                                      \
        if (::pathwright::testkit::mkgmapAvailable()) FAIL() << "mkgmap could not build it"; \
        GTEST_SKIP() << "mkgmap or java is not installed";                                   \
    }                                                                                        \
    const std::filesystem::path name = *name##Built
