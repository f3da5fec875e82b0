// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <fmt/format.h>

#include <string>

namespace pathwright::testkit {

// Generates one large, repeatable OSM XML text in memory, with no input and no randomness. Named
// points come first, then the road nodes, and the ways are gathered apart so they follow every
// node they refer to. One counter numbers nodes and ways alike.
inline constexpr int benchGridPlaces = 100000;

// A 0.6° square: a road every 0.01° each way and 100,000 named fuel stations and towns.
inline std::string benchGridOsm() {
    std::string out =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<osm version=\"0.6\">\n"
        "<bounds minlat=\"45.0\" minlon=\"7.0\" maxlat=\"45.6\" maxlon=\"7.6\"/>\n";
    int id = 1;
    for (int i = 0; i < benchGridPlaces; ++i) {
        const bool town = i % 50 == 0;
        out += fmt::format(
            "<node id=\"{}\" version=\"1\" lat=\"{:.6f}\" lon=\"{:.6f}\"><tag "
            "k=\"{}\" v=\"{}\"/><tag k=\"name\" v=\"{} {}\"/></node>\n",
            id++, 45.0 + (i / 316) * 0.0019, 7.0 + (i % 316) * 0.0019, town ? "place" : "amenity",
            town ? "town" : "fuel", town ? "Town" : "Station", i);
    }
    std::string ways;
    for (int line = 0; line <= 60; ++line) {
        for (int axis = 0; axis < 2; ++axis) {
            std::string refs;
            for (int step = 0; step <= 60; ++step) {
                const double a = 45.0 + (axis ? step : line) * 0.01;
                const double b = 7.0 + (axis ? line : step) * 0.01;
                out += fmt::format(
                    "<node id=\"{}\" version=\"1\" lat=\"{:.6f}\" lon=\"{:.6f}\"/>\n", id, a, b);
                // The id moves on only after the node used it: the first road takes 100001 to
                // 100061, its way 100062.
                refs += fmt::format("<nd ref=\"{}\"/>", id++);
            }
            ways += fmt::format(
                "<way id=\"{}\" version=\"1\">{}<tag k=\"highway\" "
                "v=\"primary\"/></way>\n",
                id++, refs);
        }
    }
    return out + ways + "</osm>\n";
}

}  // namespace pathwright::testkit
