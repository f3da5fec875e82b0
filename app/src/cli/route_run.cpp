// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/route_run.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

#include "base/stored_file.h"
#include "log/app_log.h"
#include "log/crash_handler.h"
#include "maps/road_map.h"
#include "pathwright.h"

namespace pathwright::app::route_run {
namespace {

// A decimal number as a person writes one: a sign, digits, a point and digits, blanks around
// it. Anything else ("0x2F", "1e3", "inf", an empty piece) is no coordinate.
std::optional<double> decimal(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    const auto digits = [](std::string_view part) {
        return std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    const std::size_t point = text.find('.');
    const std::string_view whole = text.substr(0, point);
    const std::string_view fraction =
        point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
    if (whole.empty() && fraction.empty()) return std::nullopt;
    if (!digits(whole) || !digits(fraction)) return std::nullopt;
    double value = 0;
    const auto [end, error] =
        std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
    // Digits past what a double holds are a number all the same: off the earth, or nearly 0.
    if (error == std::errc::result_out_of_range) {
        value = whole.find_first_not_of('0') == std::string_view::npos ? 0 : HUGE_VAL;
    } else if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return negative ? -value : value;
}

// "lat,lon": exactly two decimal numbers, or nothing.
std::optional<kit::Coordinate> pointOf(std::string_view text) {
    const std::size_t comma = text.find(',');
    if (comma == std::string_view::npos) return std::nullopt;
    const auto lat = decimal(text.substr(0, comma));
    const auto lon = decimal(text.substr(comma + 1));
    if (!lat || !lon) return std::nullopt;
    return kit::Coordinate{*lat, *lon};
}

std::string format(const char* pattern, auto... values) {
    char line[512];
    std::snprintf(line, sizeof line, pattern, values...);
    return line;
}

template <typename T>
T valueOf(base::Result<T, kit::RoadMapError> result) {
    if (!result) throw std::runtime_error(std::string(result.error().description()));
    return std::move(result).value();
}

void receiveLog(std::int32_t level, const char* text) {
    if (text == nullptr) return;
    const std::string line = wellFormedUtf8(text);
    if (level == 0)
        kit::AppLog::note(line);
    else
        kit::AppLog::error(line);
}

}  // namespace

std::vector<kit::Coordinate> points(const std::vector<std::string>& args) {
    // The map and at least two points.
    if (args.size() < 3) throw UsageFault();
    std::vector<kit::Coordinate> out;
    for (size_t i = 1; i < args.size(); ++i) {
        const auto point = pointOf(args[i]);
        if (!point) throw UsageFault();
        // A point off the earth would only fail later, after the map was read.
        if (std::fabs(point->lat) > 90 || std::fabs(point->lon) > 180)
            throw std::runtime_error(args[i] + " is not a latitude and longitude on the earth");
        out.push_back(*point);
    }
    return out;
}

std::string drivingTime(double seconds) {
    // The same words call the window's planner makes (kit::TripWords::hours).
    char* error = nullptr;
    const std::string arguments = nlohmann::json{{"seconds", seconds}}.dump();
    char* answer = pw_call("words", arguments.c_str(), &error);
    rd_string_free(error);
    if (answer == nullptr) return "";
    const auto parsed = nlohmann::json::parse(answer, nullptr, false);
    rd_string_free(answer);
    const auto found = parsed.is_object() ? parsed.find("hours") : parsed.end();
    if (!parsed.is_object() || found == parsed.end() || !found->is_string()) return "";
    return found->get<std::string>();
}

void print(const std::string& mapPath, const std::vector<kit::Coordinate>& points,
           std::ostream& out) {
    const auto started = std::chrono::steady_clock::now();
    const std::unique_ptr<kit::RoadMap> opened =
        valueOf(kit::RoadMap::open(std::filesystem::path(mapPath)));
    kit::RoadMap& map = *opened;
    std::filesystem::path shown = map.url();
    if (!shown.has_filename()) shown = shown.parent_path();
    out << format("%s: %d tiles, %.2f,%.2f to %.2f,%.2f", shown.filename().c_str(), map.tileCount(),
                  map.southWest().lat, map.southWest().lon, map.northEast().lat,
                  map.northEast().lon)
        << '\n';
    double metres = 0, seconds = 0;
    for (size_t i = 0; i + 1 < points.size(); ++i) {
        const kit::RoadLeg leg = valueOf(map.route(points[i], points[i + 1]));
        out << format(
                   "  %.4f,%.4f to %.4f,%.4f: %.1f km, %s, %zu points on the line "
                   "(the ends %.0f m and %.0f m from the road)",
                   points[i].lat, points[i].lon, points[i + 1].lat, points[i + 1].lon,
                   leg.metres / 1000, drivingTime(leg.seconds).c_str(), leg.line.size(),
                   leg.fromOffRoadMetres, leg.toOffRoadMetres)
            << std::endl;
        metres += leg.metres;
        seconds += leg.seconds;
    }
    const double took =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    out << format("  in all %.1f km, %s, worked out in %.1f s", metres / 1000,
                  drivingTime(seconds).c_str(), took)
        << '\n';
}

std::string wellFormedUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // A byte-order mark at the start is no part of the text.
    std::size_t i = text.starts_with("\xEF\xBB\xBF") ? 3 : 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x80) {
            out.push_back(text[i++]);
            continue;
        }
        // The length of the sequence and the range of its second byte (Unicode's table 3-7).
        std::size_t length = 0;
        unsigned char low = 0x80, high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0) low = 0xA0;
            if (lead == 0xED) high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0) low = 0x90;
            if (lead == 0xF4) high = 0x8F;
        }
        std::size_t taken = 1;
        while (length != 0 && taken < length && i + taken < text.size()) {
            const auto next = static_cast<unsigned char>(text[i + taken]);
            if (next < (taken == 1 ? low : 0x80) || next > (taken == 1 ? high : 0xBF)) break;
            ++taken;
        }
        if (length != 0 && taken == length) {
            out.append(text.substr(i, length));
            i += length;
        } else {
            // Each byte of a piece that does not make a character stands for one.
            out.append("\xEF\xBF\xBD");
            ++i;
        }
    }
    return out;
}

int runAsProcess(const std::string& map, const std::vector<kit::Coordinate>& points) {
    // As the command table's start: a crash leaves a report for the next launch to log.
    kit::CrashHandler::install();
    pw_set_log(&receiveLog);
    int status = 0;
    std::string failure;
    try {
        print(map, points, std::cout);
    } catch (const std::exception& error) {
        failure = error.what();
        status = 1;
    } catch (...) {
        failure = "an unknown failure";
        status = 1;
    }
    if (!failure.empty()) {
        std::cout.flush();
        base::writeAll(STDERR_FILENO, "error: " + failure + '\n');
    }
    // What was printed only counts once it is out (a full disk, a closed pipe).
    errno = 0;
    std::cout.flush();
    if (!std::cout) {
        const int number = errno;
        std::string line = "error: could not write to standard output";
        if (number != 0) line += std::string(": ") + std::strerror(number);
        base::writeAll(STDERR_FILENO, line + '\n');
        status = 1;
    }
    kit::AppLog::flush();
    return status;
}

}  // namespace pathwright::app::route_run
