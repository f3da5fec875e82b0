// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Small maps for drawing and search, written as OSM text here and built by mkgmap once per
// build tree: named places of several kinds, contour lines, a road and a lake.

#include <fmt/format.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "testkit/mkgmap_map.h"

namespace pathwright::roads::drawing {

using Tags = std::map<std::string, std::string>;

// Positions are in degrees. The id is not kept here: osmText numbers the nodes in list order.
struct OsmNode {
    double lat = 0;
    double lon = 0;
    Tags tags;
};

// Each point becomes a node of its own, so two ways through the same position are not joined
// there.
struct OsmWay {
    std::vector<std::pair<double, double>> points;  ///< lat, lon; closed when first == last
    Tags tags;
};

// Covers what a double-quoted XML attribute needs. Going through the text once keeps the ampersand
// of a replacement from being escaped again, and UTF-8 names pass through unchanged because their
// longer sequences hold no ASCII bytes.
inline std::string escaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '"')
            out += "&quot;";
        else
            out.push_back(c);
    }
    return out;
}

// Only the values are escaped, so keys must be free of quotes, ampersands and angle brackets. The
// map keeps its keys sorted, so equal tags give equal text.
inline std::string tagLines(const Tags& tags) {
    std::string out;
    for (const auto& [k, v] : tags) out += fmt::format("<tag k=\"{}\" v=\"{}\"/>", k, escaped(v));
    return out;
}

/// OSM text of the nodes and ways, inside the bounds (south, west, north, east).
inline std::string osmText(const std::vector<OsmNode>& nodes, const std::vector<OsmWay>& ways,
                           double south = 44.99, double west = 6.99, double north = 45.05,
                           double east = 7.06) {
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<osm version=\"0.6\">\n";
    out += fmt::format("<bounds minlat=\"{}\" minlon=\"{}\" maxlat=\"{}\" maxlon=\"{}\"/>\n", south,
                       west, north, east);
    int id = 1;
    for (const OsmNode& node : nodes)
        out +=
            fmt::format("<node id=\"{}\" version=\"1\" lat=\"{:.7f}\" lon=\"{:.7f}\">{}</node>\n",
                        id++, node.lat, node.lon, tagLines(node.tags));
    // Ways are collected apart and added at the end, so that all nodes come before the first way
    // that refers to them.
    std::string wayText;
    int wayId = 1000;
    for (const OsmWay& way : ways) {
        const int first = id;
        std::string refs;
        // The ends must be exactly equal as doubles. A closed way leaves out its last point and
        // refers to its first node again: the lake's five points give four nodes and five
        // references.
        const bool closed = way.points.size() > 2 && way.points.front() == way.points.back();
        const size_t own = closed ? way.points.size() - 1 : way.points.size();
        for (size_t i = 0; i < own; ++i) {
            out += fmt::format("<node id=\"{}\" version=\"1\" lat=\"{:.7f}\" lon=\"{:.7f}\"/>\n",
                               id, way.points[i].first, way.points[i].second);
            // The id moves on only here, after the node line above has used the same value.
            refs += fmt::format("<nd ref=\"{}\"/>", id++);
        }
        if (closed) refs += fmt::format("<nd ref=\"{}\"/>", first);
        wayText += fmt::format("<way id=\"{}\" version=\"1\">{}{}</way>\n", wayId++, refs,
                               tagLines(way.tags));
    }
    return out + wayText + "</osm>\n";
}

inline OsmNode town(double lat, double lon, std::string name) {
    return {lat, lon, {{"place", "town"}, {"name", std::move(name)}}};
}

inline OsmNode fuel(double lat, double lon, std::string name) {
    return {lat, lon, {{"amenity", "fuel"}, {"name", std::move(name)}}};
}

// The height is written as plain digits, so 305 becomes "305" with no unit.
inline OsmWay contour(std::vector<std::pair<double, double>> points, int metres) {
    return {std::move(points), {{"contour", "elevation"}, {"ele", std::to_string(metres)}}};
}

}  // namespace pathwright::roads::drawing
