// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/route_points.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <string_view>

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

}  // namespace pathwright::app::route_run
