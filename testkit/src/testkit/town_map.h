// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A town drawn for the routing tests: a street grid large enough for the router to snap to (it
// snaps only to parts of 1000 nodes or more), split into two tiles, with a motorway, a one-way
// street and a turn restriction, and a second grid with no road to the first.

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace pathwright::testkit::town {

inline constexpr int kRows = 32;
inline constexpr int kColumns = 34;
inline constexpr int kSplit = 17;  // the column where the west tile ends and the east one begins
inline constexpr double kNorth = 46.0;
inline constexpr double kWest = 7.0;
inline constexpr double kSpacing = 100.0;  // metres between streets
inline constexpr double kMetresPerDegree = 111195.0;
inline constexpr int kOneWayRow = 5;     // runs east only
inline constexpr int kBanRow = 10;       // no left turn from column kBanColumn (southwards) into it
inline constexpr int kBanColumn = 10;    // (eastwards) at their crossing
inline constexpr int kMotorwayFrom = 2;  // row 0's columns the motorway joins, 500 m north of it
inline constexpr int kMotorwayTo = 14;
inline constexpr double kIslandEast = 2000.0;  // metres from the town's east edge to the island

inline double latOf(double row) { return kNorth - row * kSpacing / kMetresPerDegree; }
inline double lonOf(double column) {
    return kWest + column * kSpacing / (kMetresPerDegree * std::cos(kNorth * M_PI / 180.0));
}

struct OsmWay {
    std::vector<int64_t> nodes;
    std::map<std::string, std::string> tags;
};

struct OsmRestriction {
    int64_t from = 0, via = 0, to = 0;  // way, node, way
    std::string kind;
};

/// OSM text made of nodes, ways and restrictions by id.
class OsmFile {
  public:
    void node(int64_t id, double lat, double lon) { nodes_[id] = {lat, lon}; }
    int64_t way(OsmWay way) {
        const int64_t id = 100000 + static_cast<int64_t>(ways_.size());
        ways_.emplace_back(id, std::move(way));
        return id;
    }
    void restriction(OsmRestriction r) { restrictions_.push_back(std::move(r)); }
    void bounds(double south, double west, double north, double east) {
        bounds_ = {south, west, north, east};
    }

    std::string text() const {
        std::ostringstream out;
        out.precision(10);
        out << "<?xml version='1.0' encoding='UTF-8'?>\n<osm version='0.6' generator='test'>\n";
        if (!bounds_.empty())
            out << "<bounds minlat='" << bounds_[0] << "' minlon='" << bounds_[1] << "' maxlat='"
                << bounds_[2] << "' maxlon='" << bounds_[3] << "'/>\n";
        for (const auto& [id, at] : nodes_)
            out << "<node id='" << id << "' version='1' lat='" << at.first << "' lon='" << at.second
                << "'/>\n";
        for (const auto& [id, way] : ways_) {
            out << "<way id='" << id << "' version='1'>";
            for (int64_t n : way.nodes) out << "<nd ref='" << n << "'/>";
            for (const auto& [k, v] : way.tags) out << "<tag k='" << k << "' v='" << v << "'/>";
            out << "</way>\n";
        }
        int64_t id = 900000;
        for (const OsmRestriction& r : restrictions_)
            out << "<relation id='" << id++ << "' version='1'><member type='way' ref='" << r.from
                << "' role='from'/><member type='node' ref='" << r.via
                << "' role='via'/><member type='way' ref='" << r.to
                << "' role='to'/><tag k='type' v='restriction'/><tag k='restriction' v='" << r.kind
                << "'/></relation>\n";
        out << "</osm>\n";
        return out.str();
    }

  private:
    std::map<int64_t, std::pair<double, double>> nodes_;
    std::vector<std::pair<int64_t, OsmWay>> ways_;
    std::vector<OsmRestriction> restrictions_;
    std::vector<double> bounds_;
};

inline int64_t gridNode(int row, int column, int grid = 0) {
    return 1 + grid * 100000 + row * 1000 + column;
}

inline std::map<std::string, std::string> street(const std::string& name) {
    return {{"highway", "residential"}, {"name", name}};
}

// The ways of rows and columns between first and last column (inclusive), cut at the cuts.
inline void gridWays(OsmFile& osm, int grid, int firstColumn, int lastColumn, int rows,
                     bool features) {
    for (int r = 0; r < rows; ++r) {
        std::vector<int> cuts = {firstColumn};
        if (features && r == kBanRow && kBanColumn > firstColumn && kBanColumn < lastColumn)
            cuts.push_back(kBanColumn);
        cuts.push_back(lastColumn);
        for (size_t k = 0; k + 1 < cuts.size(); ++k) {
            OsmWay way{{}, street("Row " + std::to_string(r))};
            for (int c = cuts[k]; c <= cuts[k + 1]; ++c) way.nodes.push_back(gridNode(r, c, grid));
            if (features && r == kOneWayRow) way.tags["oneway"] = "yes";
            osm.way(std::move(way));
        }
    }
    for (int c = firstColumn; c <= lastColumn; ++c) {
        const bool banned = features && c == kBanColumn;
        std::vector<int> cuts = {0};
        if (banned) cuts.push_back(kBanRow);
        cuts.push_back(rows - 1);
        for (size_t k = 0; k + 1 < cuts.size(); ++k) {
            OsmWay way{{}, street("Column " + std::to_string(c))};
            for (int r = cuts[k]; r <= cuts[k + 1]; ++r) way.nodes.push_back(gridNode(r, c, grid));
            osm.way(std::move(way));
        }
    }
}

// The ways of the ban's crossing: the column's northern half and the row's eastern half.
inline std::pair<int64_t, int64_t> banWays() {
    // Rows come first in gridWays: rows 0..kBanRow-1 one way each, then row kBanRow's two halves.
    const int64_t rowEast = 100000 + kBanRow + 1;
    // Then the columns from 0: each one way, the banned one two (its northern half first).
    const int64_t columnNorth = 100000 + kRows + 1 + kBanColumn;
    return {columnNorth, rowEast};
}

/// The west tile, the east tile and the island, as three OSM texts; with `whole`, one text of
/// the same roads for peers that read one file.
inline std::vector<std::string> townOsm(bool whole = false) {
    OsmFile west, east, island, all;
    const double margin = 0.001;
    west.bounds(latOf(kRows - 1) - margin, lonOf(-1), latOf(-6), lonOf(kSplit));
    east.bounds(latOf(kRows - 1) - margin, lonOf(kSplit), latOf(-6), lonOf(kColumns));
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kColumns; ++c) {
            if (c <= kSplit) west.node(gridNode(r, c), latOf(r), lonOf(c));
            if (c >= kSplit) east.node(gridNode(r, c), latOf(r), lonOf(c));
            all.node(gridNode(r, c), latOf(r), lonOf(c));
        }
    const auto [columnNorth, rowEast] = banWays();
    for (OsmFile* osm : {&west, &all}) {
        gridWays(*osm, 0, 0, whole ? kColumns - 1 : kSplit, kRows, true);
        osm->restriction({columnNorth, gridNode(kBanRow, kBanColumn), rowEast, "no_left_turn"});
        osm->node(1, latOf(-5), lonOf(kMotorwayFrom));
        osm->node(2, latOf(-5), lonOf(kMotorwayTo));
        osm->way({{gridNode(0, kMotorwayFrom), 1, 2, gridNode(0, kMotorwayTo)},
                  {{"highway", "motorway"}, {"oneway", "no"}, {"name", "Ring"}}});
    }
    gridWays(east, 0, kSplit, kColumns - 1, kRows, false);
    // The island: 32 x 32 streets, as large as the router needs, with no road to the town.
    const double islandWest = lonOf(kColumns - 1 + kIslandEast / kSpacing);
    auto islandLon = [&](int c) { return islandWest + (lonOf(c) - kWest); };
    for (int r = 0; r < 32; ++r)
        for (int c = 0; c < 32; ++c) {
            island.node(gridNode(r, c, 1), latOf(r), islandLon(c));
            all.node(gridNode(r, c, 1), latOf(r), islandLon(c));
        }
    gridWays(island, 1, 0, 31, 32, false);
    gridWays(all, 1, 0, 31, 32, false);
    if (whole) return {all.text()};
    return {west.text(), east.text(), island.text()};
}

/// The island's position of a row and column.
inline std::pair<double, double> islandAt(double row, double column) {
    const double islandWest = lonOf(kColumns - 1 + kIslandEast / kSpacing);
    return {latOf(row), islandWest + (lonOf(column) - kWest)};
}

/// The town built by mkgmap once per build tree, as gmapsupp.img and the map folder
/// "OSM map.gmap" in the folder given; nothing when mkgmap is missing or fails.
std::optional<std::filesystem::path> townMap();

}  // namespace pathwright::testkit::town
