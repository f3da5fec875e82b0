// SPDX-License-Identifier: GPL-3.0-or-later
// --remember: the planned lines of a trip's tracks, so routes on the unit can be checked later.
#include <cmath>
#include <filesystem>
#include <iostream>
#include <stdexcept>

#include "cli/cli.h"
#include "gpx/gpx_reader.h"
#include "lines/line_store.h"
#include "route/route_builder.h"

namespace pathwright::app {
namespace {

// Naming looks at the two ends alone: only they go to the core and back, so a long track crosses
// the boundary once, to be stored, and not three times more.
kit::Track namingEnds(const kit::Track& track, const std::vector<kit::Waypoint>& waypoints) {
    const kit::Track ends{track.name, {track.points.front(), track.points.back()}};
    const kit::Track named = kit::RouteBuilder::namingEnds(ends, waypoints);
    kit::Track out = track;
    if (named.points.size() == 2) {
        out.points.front().name = named.points.front().name;
        out.points.back().name = named.points.back().name;
    }
    return out;
}

}  // namespace

void CLI::remember(const Args& args) {
    if (args.empty()) throw UsageError();
    for (const auto& arg : args) {
        // A file that cannot be read ends the command; the lines of the files before it stay.
        const kit::GPXFile file = value(kit::GPXReader::read(std::filesystem::path(arg)));
        // Only tracks are planned lines; a file of routes alone would pass without a word.
        if (file.tracks.empty()) throw std::runtime_error(arg + " has no track to remember");
        for (const auto& track : file.tracks) {
            if (track.points.size() < 2) continue;
            const kit::Track named = namingEnds(track, file.waypoints);
            if (named.points.size() > 1) {
                const kit::PlannedLines store = kit::LineStore::store();
                std::filesystem::create_directories(store.lines);
                if (auto stored = store.remember(track.name, named); !stored)
                    throw std::runtime_error("could not remember " + track.name + ": " +
                                             stored.error());
                kit::LineStore::dropCached(track.name);
            }
            const auto path = track.path();
            std::cout << "remembered " << track.name << " ("
                      << std::llround(kit::Geo::lengthKm(path)) << " km)\n";
        }
    }
}

}  // namespace pathwright::app
