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

void CLI::remember(const Args& args) {
    if (args.empty()) throw UsageError();
    for (const auto& arg : args) {
        // A file that cannot be read ends the command; the lines of the files before it stay.
        const kit::GPXFile file = kit::GPXReader::read(std::filesystem::path(arg));
        for (const auto& track : file.tracks) {
            if (track.points.size() < 2) continue;
            const kit::Track named = kit::RouteBuilder::namingEnds(track, file.waypoints);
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
