// SPDX-License-Identifier: GPL-3.0-or-later
// --convert: the tracks and routes of a GPX file as GPX route files a Garmin unit takes.
#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <set>
#include <stdexcept>

#include "base/stored_file.h"
#include "cli/cli.h"
#include "gpx/garmin_gpx_writer.h"
#include "gpx/gpx_reader.h"
#include "operations/pulled_files.h"
#include "route/route_builder.h"
#include "support/iso_time.h"

namespace pathwright::app {

namespace {

namespace fs = std::filesystem;
using kit::Instant;

constexpr double kDefaultSpacingKm = 30;
constexpr std::int64_t kMostRoutePoints = 50;

// An internet date and time without a fraction of a second.
std::optional<Instant> readTime(const std::string& text) {
    if (text.find('.') != std::string::npos) return std::nullopt;
    const auto at = kit::parseIso(text);
    if (!at) return std::nullopt;
    return std::chrono::time_point_cast<Instant::duration>(*at);
}

// A spacing given as a finite number; anything else leaves the default.
double readSpacing(const std::string& text) {
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return kDefaultSpacingKm;
    return value;
}

void writeGpx(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    const auto stored =
        base::storeFile(path, {reinterpret_cast<const char*>(bytes.data()), bytes.size()});
    if (!stored) {
        throw std::runtime_error(
            fmt::format("could not write {}: {}", path.string(), stored.error().systemText()));
    }
}

std::string joinedCounts(const std::vector<kit::Route>& parts) {
    std::string out;
    for (const auto& part : parts) {
        if (!out.empty()) out += ", ";
        out += std::to_string(part.points.size());
    }
    return out;
}

// Two routes or tracks of one file may share a name; the later one gets "Ride 2.gpx" so that
// writing it does not replace the file just written for the earlier one.
std::string unusedName(const std::string& wanted, std::set<std::string>& written) {
    std::string name = wanted;
    const std::string stem = wanted.substr(0, wanted.size() - 4);
    for (std::uint64_t n = 2; written.contains(name); ++n)
        name = stem + " " + std::to_string(n) + ".gpx";
    written.insert(name);
    return name;
}

}  // namespace

void CLI::convert(const Args& given) {
    Instant time =
        std::chrono::time_point_cast<Instant::duration>(std::chrono::system_clock::now());
    Args args;
    bool handheld = false;
    for (const auto& arg : given) {
        if (arg == "--handheld")
            handheld = true;
        else
            args.push_back(arg);
    }
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] != "--time") continue;
        if (i + 1 >= args.size()) throw UsageError();
        const auto at = readTime(args[i + 1]);
        if (!at) throw UsageError();
        time = *at;
        args.erase(args.begin() + static_cast<std::ptrdiff_t>(i),
                   args.begin() + static_cast<std::ptrdiff_t>(i) + 2);
        break;
    }
    if (args.size() < 2) throw UsageError();
    const fs::path input = args[0];
    const fs::path folder = args[1];
    const double spacing = args.size() > 2 ? readSpacing(args[2]) : kDefaultSpacingKm;

    const kit::GPXFile file = value(kit::GPXReader::read(input));
    fs::create_directories(folder);
    const kit::RouteOptions options{spacing, kMostRoutePoints, handheld};

    std::vector<kit::Route> routes;
    for (const auto& route : file.routes)
        routes.push_back(kit::RouteBuilder::route(route, std::nullopt, options));
    for (const auto& track : file.tracks) {
        if (auto route = kit::RouteBuilder::route(track, std::nullopt, file.waypoints, options, {}))
            routes.push_back(*std::move(route));
    }

    std::set<std::string> written;
    // Converting a file into its own folder must not replace the file being converted.
    std::error_code same;
    if (fs::equivalent(folder, input.parent_path().empty() ? "." : input.parent_path(), same))
        written.insert(input.filename().string());
    for (const auto& route : routes) {
        const std::string name = unusedName(kit::GarminGPXWriter::fileName(route.name), written);
        const std::vector<kit::Route> parts = kit::RouteBuilder::parts(route, options);
        writeGpx(folder / name, kit::GarminGPXWriter::gpx(parts, {}, {}, time));
        std::cout << kit::shownName(route.name) << "  " << route.points.size() << " points";
        if (parts.size() >= 2)
            std::cout << " in " << parts.size() << " routes (" << joinedCounts(parts) << ")";
        std::cout << "  ->  " << kit::shownName(name) << '\n';
        // A car unit takes the route whole, so one past its point limit may be refused or cut.
        if (const auto warning = kit::RouteBuilder::pinWarning(route, options))
            std::cout << "  " << *warning << '\n';
    }

    if (handheld && file.routes.empty()) {
        for (const auto& track : file.tracks) {
            const auto follow = kit::RouteBuilder::trackToFollow(
                track, std::nullopt, kit::RouteOptions::handheldTrackMaxPoints());
            if (!follow) continue;
            const std::string name =
                unusedName(kit::GarminGPXWriter::fileName(track.name + " track"), written);
            writeGpx(folder / name, kit::GarminGPXWriter::gpx({}, {}, {*follow}, time));
            std::cout << kit::shownName(track.name) << "  track of " << follow->points.size()
                      << " points (from " << track.points.size() << ")  ->  "
                      << kit::shownName(name) << '\n';
        }
    }
    std::cout << routes.size() << " routes, " << file.waypoints.size()
              << " stops in the source file\n";
}

}  // namespace pathwright::app
