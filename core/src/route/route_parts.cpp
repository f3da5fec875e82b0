// SPDX-License-Identifier: GPL-3.0-or-later
#include <fmt/format.h>

#include <algorithm>
#include <charconv>

#include "route/route_builder.h"

namespace pathwright::core::route_builder {

namespace {

// Cuts a long route into named parts and reads such names back, and words the warning for a route
// over the limit. splitRoute names its pieces through partName, splitPartName undoes that format,
// and wholeName builds on it to find the route a part came from. A change to the name format must
// therefore be made in both directions.
bool allDigits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char ch) { return ch >= '0' && ch <= '9'; });
}

std::optional<std::uint64_t> partNumber(std::string_view digits) {
    if (!allDigits(digits)) return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // Digits too large for 64 bits count as no number.
    if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return value;
}

}  // namespace

std::vector<model::Route> splitRoute(const model::Route& route, std::uint64_t maxPoints) {
    const std::uint64_t n = route.points.size();
    // A limit of 1 would divide by zero below, as each part adds maxPoints - 1 segments.
    if (maxPoints < 2 || n <= maxPoints) return {route};
    const std::uint64_t segments = n - 1;
    // Rounds up: 120 points at a limit of 50 are 119 segments, so (119 + 48) / 49 gives 3 parts.
    const std::uint64_t parts = (segments + maxPoints - 2) / (maxPoints - 1);
    const std::uint64_t base = segments / parts;
    const std::uint64_t rem = segments % parts;
    std::vector<model::Route> out;
    out.reserve(parts);
    std::uint64_t start = 0;
    for (std::uint64_t j = 1; j <= parts; ++j) {
        // The first rem parts take one segment more: 119 over 3 gives 40, 40 and 39, so 41, 41 and
        // 40 points.
        const std::uint64_t end = start + base + (j <= rem ? 1 : 0);
        model::Route part;
        part.name = partName(route.name, j, parts);
        part.explicitKinds = route.explicitKinds;
        part.points.assign(route.points.begin() + static_cast<std::ptrdiff_t>(start),
                           route.points.begin() + static_cast<std::ptrdiff_t>(end) + 1);
        // A cut can fall on a shaping point, which must become a stop where one part ends and the
        // next begins.
        part.points.front().kind = model::RoutePointKind::via;
        part.points.back().kind = model::RoutePointKind::via;
        out.push_back(std::move(part));
        // The next part starts on this part's last point, so the line has no gap.
        start = end;
    }
    return out;
}

std::optional<std::string> pinWarning(const model::Route& route, const RouteOptions& options,
                                      bool handheld) {
    if (handheld) return std::nullopt;
    const std::uint64_t n = route.points.size();
    if (n <= options.maxPoints) return std::nullopt;
    const auto via = static_cast<std::uint64_t>(std::count_if(
        route.points.begin(), route.points.end(),
        [](const model::RoutePoint& p) { return p.kind == model::RoutePointKind::via; }));
    // Stops are named when they alone break the limit. At a limit of 50, 55 via points among 60
    // read "55 stops", but 12 among 60 read "60 pins".
    const std::string count =
        via > options.maxPoints ? fmt::format("{} stops", via) : fmt::format("{} pins", n);
    return fmt::format(
        "{} has {}, more than the {} the GPS is known to take; it may refuse the route or cut it "
        "short. Split the trip into shorter days, or remove some stops in the planner.",
        route.name, count, options.maxPoints);
}

std::string partName(std::string_view name, std::uint64_t number, std::uint64_t count) {
    return fmt::format("{} ({}/{})", name, number, count);
}

std::optional<PartName> splitPartName(std::string_view name) {
    if (name.empty() || name.back() != ')') return std::nullopt;
    const std::string_view head = name.substr(0, name.size() - 1);
    // The last bracket counts, so "Coast (old) (2/3)" has the base "Coast (old)".
    const std::size_t open = head.rfind(" (");
    if (open == std::string_view::npos) return std::nullopt;
    const std::string_view inner = head.substr(open + 2);
    const std::size_t slash = inner.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    const auto number = partNumber(inner.substr(0, slash));
    const auto count = partNumber(inner.substr(slash + 1));
    if (!number || !count || *number < 1 || *count < *number) return std::nullopt;
    return PartName{std::string(name.substr(0, open)), *number, *count};
}

std::string wholeName(std::string_view name) {
    // splitRoute makes at least two parts when it cuts, so "Coast (1/1)" is kept as an ordinary
    // name.
    if (const auto part = splitPartName(name); part && part->count >= 2 && !part->base.empty())
        return part->base;
    return std::string(name);
}

}  // namespace pathwright::core::route_builder
