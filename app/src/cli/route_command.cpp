// --route: a car route through points along the roads of a Garmin map, one line per leg.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "maps/road_map.h"

namespace pathwright::app {
namespace {

// The pieces of "lat,lon" that read as numbers, empty pieces dropped.
std::vector<double> numbersOf(const std::string& text) {
    std::vector<double> numbers;
    size_t start = 0;
    while (start <= text.size()) {
        const size_t comma = std::min(text.find(',', start), text.size());
        const std::string piece = text.substr(start, comma - start);
        if (!piece.empty()) {
            char* end = nullptr;
            const double value = std::strtod(piece.c_str(), &end);
            if (end != piece.c_str() && *end == '\0') numbers.push_back(value);
        }
        start = comma + 1;
    }
    return numbers;
}

std::string format(const char* pattern, auto... values) {
    char line[512];
    std::snprintf(line, sizeof line, pattern, values...);
    return line;
}

// Whole hours and the minutes left of the seconds, truncated to a whole number first.
std::pair<long long, long long> hoursAndMinutes(double seconds) {
    const double whole = std::trunc(seconds);
    const long long s = whole >= 9.2e18 ? 0 : whole <= 0 ? 0 : static_cast<long long>(whole);
    return {s / 3600, s % 3600 / 60};
}

}  // namespace

void CLI::route(const Args& args) {
    // The map and at least two points.
    if (args.size() < 3) throw UsageError();
    std::vector<kit::Coordinate> points;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::vector<double> numbers = numbersOf(args[i]);
        if (numbers.size() != 2) throw UsageError();
        // A point off the earth would only fail later, after the map was read.
        if (!std::isfinite(numbers[0]) || !std::isfinite(numbers[1]) ||
            std::fabs(numbers[0]) > 90 || std::fabs(numbers[1]) > 180)
            throw std::runtime_error(args[i] + " is not a latitude and longitude on the earth");
        points.push_back({numbers[0], numbers[1]});
    }
    const auto started = std::chrono::steady_clock::now();
    const std::unique_ptr<kit::RoadMap> opened =
        value(kit::RoadMap::open(std::filesystem::path(args[0])));
    kit::RoadMap& map = *opened;
    std::filesystem::path shown = map.url();
    if (!shown.has_filename()) shown = shown.parent_path();
    std::cout << format("%s: %d tiles, %.2f,%.2f to %.2f,%.2f", shown.filename().c_str(),
                        map.tileCount(), map.southWest().lat, map.southWest().lon,
                        map.northEast().lat, map.northEast().lon)
              << '\n';
    double metres = 0, seconds = 0;
    for (size_t i = 0; i + 1 < points.size(); ++i) {
        const kit::RoadLeg leg = value(map.route(points[i], points[i + 1]));
        const auto [h, m] = hoursAndMinutes(leg.seconds);
        std::cout << format(
                         "  %.4f,%.4f to %.4f,%.4f: %.1f km, %lld h %02lld, %zu points on the line "
                         "(the ends %.0f m and %.0f m from the road)",
                         points[i].lat, points[i].lon, points[i + 1].lat, points[i + 1].lon,
                         leg.metres / 1000, h, m, leg.line.size(), leg.fromOffRoadMetres,
                         leg.toOffRoadMetres)
                  << std::endl;
        metres += leg.metres;
        seconds += leg.seconds;
    }
    const auto [h, m] = hoursAndMinutes(seconds);
    const double took =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::cout << format("  in all %.1f km, %lld h %02lld, worked out in %.1f s", metres / 1000, h,
                        m, took)
              << '\n';
}

}  // namespace pathwright::app
