// SPDX-License-Identifier: GPL-3.0-or-later
#include "testkit/routino.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <vector>

#include "testkit/peers.h"

namespace pathwright::testkit {
namespace {

namespace fs = std::filesystem;

// Builds Routino databases from OSM data and asks them for shortest car routes. A build works in a
// temporary folder that is renamed into place once planetsplitter succeeds, and a database already
// in place is reused. A query runs routino-router on such a folder, reads its text listing from
// standard output and adds up the segment lengths. Build failures are reported as test failures,
// while a query without a route gives nothing and can hand the tool's output back to the caller.
constexpr const char* kTagging = "/usr/share/routino/tagging.xml";

// Routino's tagging with cars let onto tracks, as mkgmap's style lets them: the car's access
// written beside the walker's where a track's tags are read. Empty when the file is not as
// expected.
std::string taggingWithTracks() {
    // A file that cannot be opened leaves the text empty, so the search below fails and the empty
    // result covers that case too.
    std::ifstream in(kTagging, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::string tagging = text.str();
    const size_t at = tagging.find("<if k=\"highway\" v=\"track\">");
    if (at == std::string::npos) return {};
    const size_t output = tagging.find("<output k=\"highway\"/>", at);
    if (output == std::string::npos) return {};
    tagging.insert(output,
                   "<output k=\"motorcycle\" v=\"yes\"/><output k=\"motorcar\" v=\"yes\"/>");
    return tagging;
}

// Shared by both public builders. The callback receives the temporary folder and gives the OSM
// file to read, so it may create that file there. A finished database is reused without looking at
// the input, so one folder must serve one OSM source; the two taggings get separate subfolders.
std::optional<fs::path> made(const fs::path& folder,
                             const std::function<fs::path(const fs::path&)>& input,
                             bool tracksForCars = false) {
    const fs::path database = folder / (tracksForCars ? "routino-tracks" : "routino");
    std::error_code error;
    if (fs::exists(database / "nodes.mem", error)) return database;
    // The temporary folder sits beside its target so that the rename stays within one file system.
    // mkdtemp replaces the X characters in the string itself, which is why the path is taken from
    // pattern afterwards.
    std::string pattern = (folder / "routino-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        ADD_FAILURE() << "routinoDatabase: no temporary folder in " << folder;
        return std::nullopt;
    }
    const fs::path temporary = pattern;
    std::string tagging = kTagging;
    if (tracksForCars) {
        const std::string text = taggingWithTracks();
        if (text.empty()) {
            ADD_FAILURE() << "routinoDatabase: " << kTagging << " has no track section";
            fs::remove_all(temporary, error);
            return std::nullopt;
        }
        tagging = (temporary / "tagging.xml").string();
        // The unnamed stream closes at the end of this statement, so the tagging is fully on disk
        // before planetsplitter reads it.
        std::ofstream(tagging, std::ios::binary) << text;
    }
    const PeerRun split =
        runPeer("planetsplitter",
                {"--dir=" + temporary.string(), "--tagging=" + tagging, input(temporary).string()});
    if (!split.ok()) {
        ADD_FAILURE() << "planetsplitter: " << split.output();
        fs::remove_all(temporary, error);
        return std::nullopt;
    }
    // Whoever renames first wins; a loser's complete copy is simply thrown away.
    if (::rename(temporary.c_str(), database.c_str()) != 0) fs::remove_all(temporary, error);
    // Checked for winner and loser alike: the rename may also have failed for another reason, or
    // the tool may have ended well without writing nodes.mem.
    if (!fs::exists(database / "nodes.mem", error)) {
        ADD_FAILURE() << "routinoDatabase: " << database << " is not complete";
        return std::nullopt;
    }
    return database;
}

}  // namespace

// Looked up once per process, so later changes to PATH go unnoticed.
bool routinoAvailable() {
    static const bool available = onPath("planetsplitter") && onPath("routino-router");
    return available;
}

std::optional<fs::path> routinoDatabase(const fs::path& folder, const fs::path& osm,
                                        bool tracksForCars) {
    return made(
        folder, [&](const fs::path&) { return osm; }, tracksForCars);
}

// The text is written inside the temporary folder, so it moves along with the database or is
// removed with a failed build.
std::optional<fs::path> routinoDatabaseOfText(const fs::path& folder, const std::string& osmText) {
    return made(folder, [&](const fs::path& temporary) {
        const fs::path file = temporary / "whole.osm";
        std::ofstream(file, std::ios::binary) << osmText;
        return file;
    });
}

std::optional<RoutinoRoute> routinoShortest(const fs::path& database, double fromLat,
                                            double fromLon, double toLat, double toLon,
                                            std::string* why, bool everyRoadAlike) {
    // Fixed notation keeps small coordinates free of exponents: 0.00001 becomes 0.000010000.
    auto number = [](double value) {
        char text[32];
        std::snprintf(text, sizeof text, "%.9f", value);
        return std::string(text);
    };
    std::vector<std::string> arguments = {"--dir=" + database.string(),
                                          "--profiles=/usr/share/routino/profiles.xml",
                                          "--translations=/usr/share/routino/translations.xml",
                                          "--profile=motorcar",
                                          "--shortest",
                                          "--quiet",
                                          "--output-text-all",
                                          "--output-stdout",
                                          "--lat1=" + number(fromLat),
                                          "--lon1=" + number(fromLon),
                                          "--lat2=" + number(toLat),
                                          "--lon2=" + number(toLon)};
    if (everyRoadAlike) {
        // Every highway kind alike: the tagging decides which ways a car may take (a path
        // marked motor_vehicle=designated, say), the profile only how much it likes them.
        for (const char* kind :
             {"motorway", "trunk", "primary", "secondary", "tertiary", "unclassified",
              "residential", "service", "track", "cycleway", "path", "steps", "ferry"})
            arguments.push_back(std::string("--highway-") + kind + "=100");
        // A preference of 50 % weighs a road with the property as one without.
        for (const char* property :
             {"paved", "multilane", "bridge", "tunnel", "footroute", "bicycleroute"})
            arguments.push_back(std::string("--property-") + property + "=50");
    }
    const PeerRun run = runPeer("routino-router", arguments);
    // Filled before the status is checked, so the caller also gets the output of a failed run.
    if (why != nullptr) *why = run.output();
    if (!run.ok()) return std::nullopt;
    std::istringstream lines(run.out);
    std::string line;
    RoutinoRoute route;
    double km = 0;
    bool any = false;
    while (std::getline(lines, line)) {
        if (line.empty() || line[0] == '#') continue;
        double lat = 0, lon = 0, segment = 0;
        char node[64], type[64];
        // The width 63 leaves room for the closing zero in the 64-byte arrays. Lines that do not
        // yield all five fields are skipped.
        if (std::sscanf(line.c_str(), "%lf %lf %63s %63s %lf", &lat, &lon, node, type, &segment) !=
            5)
            continue;
        km += segment;
        // atoll stops at the first character that is not a digit, so a mark after the node number
        // does no harm. Segments are listed in kilometres: 0.25 becomes 250 metres.
        route.steps.push_back({std::atoll(node), segment * 1000});
        if (!any) {
            route.fromLat = lat;
            route.fromLon = lon;
        }
        route.toLat = lat;
        route.toLon = lon;
        any = true;
    }
    // A run that ends well but lists no point counts as no route.
    if (!any) return std::nullopt;
    route.metres = km * 1000;
    auto metresBetween = [](double lat1, double lon1, double lat2, double lon2) {
        // Degrees of longitude shrink with the cosine of the mean latitude. At 60 degrees, 0.001
        // degrees of longitude count as 0.0005, about 56 metres. This flat reckoning suits the
        // short gaps between an asked point and the road.
        const double c = std::cos((lat1 + lat2) / 2 * M_PI / 180);
        return std::hypot(lat2 - lat1, (lon2 - lon1) * c) * 111195.0;
    };
    route.fromOffRoad = metresBetween(fromLat, fromLon, route.fromLat, route.fromLon);
    route.toOffRoad = metresBetween(toLat, toLon, route.toLat, route.toLon);
    return route;
}

// A missing route stays distinct from a route of zero metres.
std::optional<double> routinoShortestMetres(const fs::path& database, double fromLat,
                                            double fromLon, double toLat, double toLon) {
    auto route = routinoShortest(database, fromLat, fromLon, toLat, toLon);
    if (!route) return std::nullopt;
    return route->metres;
}

}  // namespace pathwright::testkit
