// SPDX-License-Identifier: GPL-3.0-or-later
#include "gpx/garmin_gpx_writer.h"

#include <stdexcept>

#include "bridge/bridge.h"
#include "bridge/shared_code_log.h"

namespace pathwright::kit {

// Hands GPX work to the core: each function packs its arguments into a JSON object, runs one gpx.*
// command through Bridge::call and gets the answer back as the type it names. The fixed values
// come from a single command, are decoded here and then shared by the small accessors. The writing
// and naming functions catch a failed command, log it under the command's name and return a
// fallback.
GarminGPXWriter::Constants Codec<GarminGPXWriter::Constants>::decode(const Json& value) {
    const Json& o = fields::object(value, "Constants");
    // Values fill the struct by position, so this order must follow the declaration; swapping the
    // two strings or the two doubles would still compile.
    return {fields::required<std::string>(o, "creator"),
            fields::required<std::vector<std::string>>(o, "ownCreators"),
            fields::required<std::string>(o, "trackColor"),
            fields::required<double>(o, "handheldMinSpacingKm"),
            fields::required<std::int64_t>(o, "handheldTrackMaxPoints"),
            fields::required<double>(o, "holdReachKm")};
}

namespace GarminGPXWriter {

const Constants& constants() {
    // If the lambda throws, the static stays uninitialised and a later call asks the core again.
    static const Constants fixed = [] {
        try {
            return Bridge::call<Constants>("gpx.constants", {});
        } catch (const std::exception& e) {
            SharedCodeLog::failed("gpx.constants", e);
            // Nothing can stand in for these values: the program cannot go on without its core.
            throw std::logic_error("the shared code is not linked into the app");
        }
    }();
    return fixed;
}

const std::string& creator() { return constants().creator; }

const std::string& trackColor() { return constants().trackColor; }

const std::set<std::string>& ownCreators() {
    // Both calls return the same object, so the iterators belong to one vector; the set drops
    // repeated names.
    static const std::set<std::string> names(constants().ownCreators.begin(),
                                             constants().ownCreators.end());
    return names;
}

std::vector<std::uint8_t> gpx(const std::vector<Route>& routes,
                              const std::vector<Waypoint>& waypoints,
                              const std::vector<Track>& tracks, Instant time) {
    try {
        const auto text =
            Bridge::call<std::string>("gpx.write", {{"routes", Bridge::value(routes)},
                                                    {"waypoints", Bridge::value(waypoints)},
                                                    {"tracks", Bridge::value(tracks)},
                                                    {"time", Bridge::value(secondsOf(time))}});
        // Copies the text byte for byte, with no terminating zero.
        return std::vector<std::uint8_t>(text.begin(), text.end());
    } catch (const std::exception& e) {
        SharedCodeLog::failed("gpx.write", e);
        return {};
    }
}

std::string fileName(const std::string& name) {
    try {
        return Bridge::call<std::string>("gpx.fileName", {{"name", Bridge::value(name)}});
    } catch (const std::exception& e) {
        SharedCodeLog::failed("gpx.fileName", e);
        return "Route.gpx";
    }
}

std::string uniqueFileName(const std::string& name, Instant at) {
    try {
        return Bridge::call<std::string>(
            "gpx.uniqueFileName",
            {{"name", Bridge::value(name)}, {"at", Bridge::value(secondsOf(at))}});
    } catch (const std::exception& e) {
        SharedCodeLog::failed("gpx.uniqueFileName", e);
        // Asks the core again, without the time, so names made at different moments can be equal.
        // If that command fails too, the result is "Route.gpx" and two failures are logged.
        return fileName(name);
    }
}

}  // namespace GarminGPXWriter
}  // namespace pathwright::kit
