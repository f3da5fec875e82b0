// SPDX-License-Identifier: GPL-3.0-or-later
#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "route/route_builder.h"

namespace pathwright::core::route_builder {

namespace {

// Shortens a track to a limited number of points while holding on to its shape and, where they
// fit, its named points. trackToFollowWithin drops points without finite coordinates, collapses
// repeats and passes the rest to thinned, which returns a short enough track unchanged. For a
// longer one the ends and the named points come first; ranks then scores the other points by how
// far they stand off the line, and the best scores fill the room that is left. Points stay in
// track order.
constexpr double kKmPerDegreeLonAtEquator = 111.32;
constexpr double kKmPerDegreeLat = 110.574;
constexpr double kStraight = 1e-9;  // km: a largest distance below this is a straight stretch
constexpr double kMustKeep = std::numeric_limits<double>::infinity();

struct Stretch {
    std::size_t a, b;
    // The rank of the point whose split made this stretch; it caps the ranks given inside it.
    // Stretches between must-keep points start with infinity, so their first split is not capped.
    double parent;
};

// How much each point shapes the line, by a Douglas-Peucker subdivision between the must-keep
// points; must-keep points rank infinite. An explicit stack keeps long tracks off the call stack.
std::vector<double> ranks(const std::vector<model::TrackPoint>& points,
                          const std::vector<std::size_t>& mustKeep) {
    const std::size_t n = points.size();
    // Reads the first point unchecked, so the list must not be empty; thinned calls this with
    // three points or more.
    double latMin = points[0].coordinate.lat, latMax = latMin;
    for (const auto& p : points) {
        latMin = std::min(latMin, p.coordinate.lat);
        latMax = std::max(latMax, p.coordinate.lat);
    }
    // One cosine at the middle latitude serves the whole track. Around 60 degrees a degree of
    // longitude counts as 111.32 * 0.5 = 55.66 km.
    const double k =
        kKmPerDegreeLonAtEquator * std::cos((latMin + latMax) / 2 * std::numbers::pi / 180);
    std::vector<double> x(n), y(n);
    for (std::size_t i = 0; i < n; ++i) {
        x[i] = k * points[i].coordinate.lon;
        y[i] = kKmPerDegreeLat * points[i].coordinate.lat;
    }
    std::vector<double> rank(n, -1.0);
    std::vector<Stretch> stack;
    for (std::size_t j = 0; j < mustKeep.size(); ++j) {
        rank[mustKeep[j]] = kMustKeep;
        if (j + 1 < mustKeep.size()) stack.push_back({mustKeep[j], mustKeep[j + 1], kMustKeep});
    }
    while (!stack.empty()) {
        const Stretch s = stack.back();
        stack.pop_back();
        // Neighbours have nothing between them. Past this line b - a is at least 2, so mid lies
        // strictly inside the stretch.
        if (s.b - s.a <= 1) continue;
        const double dx = x[s.b] - x[s.a], dy = y[s.b] - y[s.a];
        const double length2 = dx * dx + dy * dy;
        const std::size_t mid = (s.a + s.b) / 2;
        auto offMid = [mid](std::size_t i) { return i > mid ? i - mid : mid - i; };
        double best = -1.0;
        std::size_t chosen = mid;
        for (std::size_t i = s.a + 1; i < s.b; ++i) {
            double px = x[s.a], py = y[s.a];
            // When both ends coincide, as on a closed loop, there is no direction to project on;
            // the distance to the shared end is used and a division by zero avoided.
            if (length2 != 0) {
                // Clamping measures to the segment, not to the endless line: with ends (0,0) and
                // (10,0), the point (13,4) gets u = 1 and a distance of 5, not 4.
                const double u =
                    std::clamp(((x[i] - x[s.a]) * dx + (y[i] - y[s.a]) * dy) / length2, 0.0, 1.0);
                px += u * dx;
                py += u * dy;
            }
            // squared distances compare the same as distances and save a root per point
            const double d2 = (x[i] - px) * (x[i] - px) + (y[i] - py) * (y[i] - py);
            // Equal distances go to the point nearer the middle, which keeps the two halves
            // balanced: between 0 and 8, a tie of 2 and 5 picks 5.
            if (d2 > best || (d2 == best && offMid(i) < offMid(chosen))) {
                best = d2;
                chosen = i;
            }
        }
        best = best >= 0 ? std::sqrt(best) : best;
        double value = best;
        // Written as a negation so that a NaN or the untouched -1 also counts as straight. The
        // stretch is then halved, and its rank of 0 holds everything split from it at 0.
        if (!(best >= kStraight)) {
            chosen = mid;
            value = 0;
        }
        // A point 0.5 km off its stretch under a parent ranked 0.2 gets 0.2, so no point outranks
        // the split it depends on.
        rank[chosen] = std::min(s.parent, value);
        stack.push_back({s.a, chosen, rank[chosen]});
        stack.push_back({chosen, s.b, rank[chosen]});
    }
    return rank;
}

}  // namespace

std::vector<model::TrackPoint> withoutRepeats(const std::vector<model::TrackPoint>& points) {
    std::vector<model::TrackPoint> out;
    out.reserve(points.size());
    for (const auto& p : points) {
        // Only the last kept point is compared, so a track that returns to its start later keeps
        // both visits.
        if (!out.empty() && out.back().coordinate.lat == p.coordinate.lat &&
            out.back().coordinate.lon == p.coordinate.lon) {
            // An unnamed kept point takes the first name found among its repeats; a name it
            // already has stays.
            if (!hasName(out.back()) && hasName(p)) out.back().name = p.name;
            continue;
        }
        out.push_back(p);
    }
    return out;
}

model::Track thinned(const model::Track& track, std::uint64_t maxPoints) {
    const std::size_t n = track.points.size();
    // At least two points keep both ends and keep g - 1 below from being zero.
    const std::uint64_t g = std::max<std::uint64_t>(maxPoints, 2);
    if (n <= g) return track;

    std::vector<std::size_t> mustKeep = {0};
    for (std::size_t i = 1; i + 1 < n; ++i) {
        if (hasName(track.points[i])) mustKeep.push_back(i);
    }
    mustKeep.push_back(n - 1);

    std::vector<std::size_t> kept;
    // Limits of 0 and 1 end up here too, because mustKeep holds at least the two ends; that keeps
    // the subtraction for room from wrapping. With 6 must-keep points and a limit of 4 the span is
    // 5/3, which picks positions 0, 2, 3 and 5.
    if (mustKeep.size() >= maxPoints) {
        // More named points than room: an even choice among them, ends included.
        const double span = static_cast<double>(mustKeep.size() - 1) / static_cast<double>(g - 1);
        for (std::uint64_t j = 0; j < g; ++j) {
            kept.push_back(
                mustKeep[static_cast<std::size_t>(std::round(static_cast<double>(j) * span))]);
        }
    } else {
        const std::vector<double> rank = ranks(track.points, mustKeep);
        std::vector<std::size_t> candidates;
        candidates.reserve(n - mustKeep.size());
        for (std::size_t i = 0; i < n; ++i) {
            if (rank[i] != kMustKeep) candidates.push_back(i);
        }
        const std::size_t room = static_cast<std::size_t>(maxPoints) - mustKeep.size();
        const std::size_t take = std::min(room, candidates.size());
        // The index breaks ties, so equal ranks give the same choice on each run although
        // partial_sort is not stable.
        auto higher = [&rank](std::size_t l, std::size_t r) {
            return rank[l] != rank[r] ? rank[l] > rank[r] : l < r;
        };
        std::partial_sort(candidates.begin(),
                          candidates.begin() + static_cast<std::ptrdiff_t>(take), candidates.end(),
                          higher);
        kept = mustKeep;
        kept.insert(kept.end(), candidates.begin(),
                    candidates.begin() + static_cast<std::ptrdiff_t>(take));
        // The chosen candidates were appended in rank order; sorting the indices restores the
        // order of travel.
        std::sort(kept.begin(), kept.end());
    }

    model::Track out;
    out.name = track.name;
    out.points.reserve(kept.size());
    for (std::size_t i : kept) out.points.push_back(track.points[i]);
    return out;
}

std::optional<model::Track> trackToFollowWithin(const model::Track& track, std::string_view name,
                                                std::uint64_t maxPoints) {
    std::vector<model::TrackPoint> usable;
    usable.reserve(track.points.size());
    for (const auto& p : track.points) {
        if (std::isfinite(p.coordinate.lat) && std::isfinite(p.coordinate.lon)) usable.push_back(p);
    }
    model::Track cleaned;
    cleaned.name = std::string(name);
    // Repeats are looked for after the filter, so equal points that had an unusable one between
    // them collapse as well.
    cleaned.points = withoutRepeats(usable);
    // A track that stays on one spot shrinks to a single point and gives no result.
    if (cleaned.points.size() < 2) return std::nullopt;
    return thinned(cleaned, maxPoints);
}

}  // namespace pathwright::core::route_builder
