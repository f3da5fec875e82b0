// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/route_run.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string_view>

#include "base/stored_file.h"
#include "log/app_log.h"
#include "log/crash_handler.h"
#include "maps/road_map.h"
#include "pathwright.h"

namespace pathwright::app::route_run {
namespace {

std::string format(const char* pattern, auto... values) {
    // A longer line is cut at 511 bytes. The values pass through C varargs, so strings have to
    // come as c_str() of something that lives until the call returns.
    char line[512];
    std::snprintf(line, sizeof line, pattern, values...);
    return line;
}

template <typename T>
T valueOf(base::Result<T, kit::RoadMapError> result) {
    // Turns the map's error into the exception that runAsProcess reports as its "error: " line.
    if (!result) throw std::runtime_error(std::string(result.error().description()));
    return std::move(result).value();
}

void receiveLog(std::int32_t level, const char* text) {
    if (text == nullptr) return;
    const std::string line = wellFormedUtf8(text);
    // The text is made well formed before it reaches the log. Level 0 is a note, any other level
    // an error.
    if (level == 0)
        kit::AppLog::note(line);
    else
        kit::AppLog::error(line);
}

}  // namespace

std::string drivingTime(double seconds) {
    // The same words call the window's planner makes (kit::TripWords::hours).
    char* error = nullptr;
    const std::string arguments = nlohmann::json{{"seconds", seconds}}.dump();
    char* answer = pw_call("words", arguments.c_str(), &error);
    rd_string_free(error);
    if (answer == nullptr) return "";
    // Parsed without exceptions: bad JSON gives a value that is no object and so ends as an empty
    // text below. The parsed value owns its strings, so the answer can be freed before it is read.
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
    // A path given with a slash at its end has no file name. Its parent is the same path without
    // the slash, so "maps/city/" is still shown as "city".
    if (!shown.has_filename()) shown = shown.parent_path();
    out << format("%s: %d tiles, %.2f,%.2f to %.2f,%.2f", shown.filename().c_str(), map.tileCount(),
                  map.southWest().lat, map.southWest().lon, map.northEast().lat,
                  map.northEast().lon)
        << '\n';
    double metres = 0, seconds = 0;
    // Each leg runs between two neighbouring points as given, so three points make two legs. A leg
    // that fails throws and ends the run, with the lines before it already out.
    for (size_t i = 0; i + 1 < points.size(); ++i) {
        const kit::RoadLeg leg = valueOf(map.route(points[i], points[i + 1]));
        out << format(
                   "  %.4f,%.4f to %.4f,%.4f: %.1f km, %s, %zu points on the line "
                   "(the ends %.0f m and %.0f m from the road)",
                   points[i].lat, points[i].lon, points[i + 1].lat, points[i + 1].lon,
                   leg.metres / 1000, drivingTime(leg.seconds).c_str(), leg.line.size(),
                   leg.fromOffRoadMetres, leg.toOffRoadMetres)
            << std::endl;
        // The sums are of the unrounded values, so the last line can differ from the legs as
        // printed: two legs of 1.04 km show as 1.0 each and 2.1 in all.
        metres += leg.metres;
        seconds += leg.seconds;
    }
    // The time taken includes opening the map, not the routing alone.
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
        // The second byte's range is narrowed for four leads: E0 and F0 would otherwise allow
        // overlong forms, ED surrogates and F4 values past U+10FFFF. Any lead outside the three
        // ranges below leaves the length at 0 and is replaced.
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
        // Stops at the end of the text too, so a sequence cut short there is never read past and
        // counts as ill formed.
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
            // Only one byte is passed over, and the next is looked at as a lead of its own: E2 82
            // 41 gives two replacement characters and then "A".
            ++i;
        }
    }
    return out;
}

int runAsProcess(const std::string& map, const std::vector<kit::Coordinate>& points) {
    // As the command table's start: a crash leaves a report for the next launch to log.
    kit::CrashHandler::install();
    // Set before the map is opened, so that what the core logs while opening and routing reaches
    // the app's log.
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
        // The legs already printed go out first, because the error line is written straight to the
        // descriptor and would overtake them.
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
        // A run whose routing went well still fails when its output did not get out.
        status = 1;
    }
    kit::AppLog::flush();
    return status;
}

}  // namespace pathwright::app::route_run
