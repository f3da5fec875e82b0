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

std::optional<fs::path> made(const fs::path& folder,
                             const std::function<fs::path(const fs::path&)>& input) {
    const fs::path database = folder / "routino";
    std::error_code error;
    if (fs::exists(database / "nodes.mem", error)) return database;
    std::string pattern = (folder / "routino-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        ADD_FAILURE() << "routinoDatabase: no temporary folder in " << folder;
        return std::nullopt;
    }
    const fs::path temporary = pattern;
    const PeerRun split = runPeer(
        "planetsplitter", {"--dir=" + temporary.string(),
                           "--tagging=/usr/share/routino/tagging.xml", input(temporary).string()});
    if (!split.ok()) {
        ADD_FAILURE() << "planetsplitter: " << split.output();
        fs::remove_all(temporary, error);
        return std::nullopt;
    }
    // Whoever renames first wins; a loser's complete copy is simply thrown away.
    if (::rename(temporary.c_str(), database.c_str()) != 0) fs::remove_all(temporary, error);
    if (!fs::exists(database / "nodes.mem", error)) {
        ADD_FAILURE() << "routinoDatabase: " << database << " is not complete";
        return std::nullopt;
    }
    return database;
}

}  // namespace

bool routinoAvailable() {
    static const bool available = onPath("planetsplitter") && onPath("routino-router");
    return available;
}

std::optional<fs::path> routinoDatabase(const fs::path& folder, const fs::path& osm) {
    return made(folder, [&](const fs::path&) { return osm; });
}

std::optional<fs::path> routinoDatabaseOfText(const fs::path& folder, const std::string& osmText) {
    return made(folder, [&](const fs::path& temporary) {
        const fs::path file = temporary / "whole.osm";
        std::ofstream(file, std::ios::binary) << osmText;
        return file;
    });
}

std::optional<RoutinoRoute> routinoShortest(const fs::path& database, double fromLat,
                                            double fromLon, double toLat, double toLon,
                                            std::string* why) {
    auto number = [](double value) {
        char text[32];
        std::snprintf(text, sizeof text, "%.9f", value);
        return std::string(text);
    };
    const PeerRun run = runPeer(
        "routino-router",
        {"--dir=" + database.string(), "--profiles=/usr/share/routino/profiles.xml",
         "--translations=/usr/share/routino/translations.xml", "--profile=motorcar", "--shortest",
         "--quiet", "--output-text-all", "--output-stdout", "--lat1=" + number(fromLat),
         "--lon1=" + number(fromLon), "--lat2=" + number(toLat), "--lon2=" + number(toLon)});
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
        if (std::sscanf(line.c_str(), "%lf %lf %63s %63s %lf", &lat, &lon, node, type, &segment) !=
            5)
            continue;
        km += segment;
        if (!any) {
            route.fromLat = lat;
            route.fromLon = lon;
        }
        route.toLat = lat;
        route.toLon = lon;
        any = true;
    }
    if (!any) return std::nullopt;
    route.metres = km * 1000;
    auto metresBetween = [](double lat1, double lon1, double lat2, double lon2) {
        const double c = std::cos((lat1 + lat2) / 2 * M_PI / 180);
        return std::hypot(lat2 - lat1, (lon2 - lon1) * c) * 111195.0;
    };
    route.fromOffRoad = metresBetween(fromLat, fromLon, route.fromLat, route.fromLon);
    route.toOffRoad = metresBetween(toLat, toLon, route.toLat, route.toLon);
    return route;
}

std::optional<double> routinoShortestMetres(const fs::path& database, double fromLat,
                                            double fromLon, double toLat, double toLon) {
    auto route = routinoShortest(database, fromLat, fromLon, toLat, toLon);
    if (!route) return std::nullopt;
    return route->metres;
}

}  // namespace pathwright::testkit
