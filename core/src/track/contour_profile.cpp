// SPDX-License-Identifier: GPL-3.0-or-later
#include "track/contour_profile.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "model/geo.h"
#include "track/track_stats.h"
#include "track/track_text.h"

namespace pathwright::core::track_profile {
namespace {

using model::Coordinate;

// Estimates the heights along a planned line from the places where it crosses a map's contour
// lines. fromContours walks the line in chunks and collects crossings as knots of distance and
// height, sorts and thins them, adds the two ends and guessed turning points, then interpolates a
// height for each placement. The order matters: the ends go in after sorting, and turnHeight needs
// the list with the ends in it. fromContoursNone covers a line without a map.
struct Knot {
    double km = 0;
    double heightM = 0;
};

// The contour point nearest a line end, in degrees squared with the longitude shrunk.
struct Nearest {
    // Stays infinite when no contour point was seen, so the limit test in fromContours then
    // rejects this end.
    double squared = std::numeric_limits<double>::infinity();
    double heightM = 0;
    void consider(const std::vector<ContourLine>& contours, const Coordinate& end) {
        // A degree of longitude shrinks with the cosine of the latitude: at 60° the factor is 0.5,
        // so 0.02° of longitude weighs as much as 0.01° of latitude.
        const double shrink = std::cos(end.lat * 3.141592653589793 / 180.0);
        for (const ContourLine& contour : contours) {
            for (const Coordinate& p : contour.points) {
                const double dLat = p.lat - end.lat;
                const double dLon = shrink * (p.lon - end.lon);
                const double d = dLat * dLat + dLon * dLon;
                if (d < squared) {
                    squared = d;
                    heightM = contour.heightM;
                }
            }
        }
    }
};

// Where segment a-b meets segment c-d, as the share t along a-b; plane coordinates.
std::optional<double> crossing(const Coordinate& a, const Coordinate& b, const Coordinate& c,
                               const Coordinate& d) {
    // Solves a + t·r = c + u·q by cross products, with r = b - a, q = d - c and w = c - a. For a
    // (0, 0), b (0, 2), c (-1, 1), d (1, 1) as latitude and longitude, den is -4 and both t and u
    // are 0.5.
    const double rLat = b.lat - a.lat, rLon = b.lon - a.lon;
    const double qLat = d.lat - c.lat, qLon = d.lon - c.lon;
    const double wLat = c.lat - a.lat, wLon = c.lon - a.lon;
    const double den = rLat * qLon - rLon * qLat;
    // Parallel segments and segments of no length have a den of about 0. They count as no
    // crossing, which also keeps the divisions below sound.
    if (std::fabs(den) < 1e-18) return std::nullopt;
    const double t = (wLat * qLon - wLon * qLat) / den;
    const double u = (rLon * wLat - rLat * wLon) / den;
    // Written so that a share that is not a number (coordinates near ±1e308) is no crossing.
    if (!(t >= 0 && t <= 1 && u >= 0 && u <= 1)) return std::nullopt;
    // Both ends of the range count, so a contour through a vertex of the line is found by both
    // segments there; fromContours merges such pairs later.
    return t;
}

// The box around some points, widened by a hair so that no pair whose crossing the plane test
// could still report is left out by the boxes.
struct Box {
    // The inverted start lets the first add set all four sides. A box with no points stays
    // inverted and meets nothing.
    double south = std::numeric_limits<double>::infinity();
    double west = std::numeric_limits<double>::infinity();
    double north = -std::numeric_limits<double>::infinity();
    double east = -std::numeric_limits<double>::infinity();
    void add(const Coordinate& p) {
        south = std::min(south, p.lat - boxSlack);
        north = std::max(north, p.lat + boxSlack);
        west = std::min(west, p.lon - boxSlack);
        east = std::max(east, p.lon + boxSlack);
    }
    bool meets(const Box& o) const {
        return west <= o.east && o.west <= east && south <= o.north && o.south <= north;
    }
    static constexpr double boxSlack = 1e-7;
};

Box boxOf(const Coordinate& a, const Coordinate& b) {
    Box box;
    box.add(a);
    box.add(b);
    return box;
}

// A summit or hollow between two crossings of one height, judged by the nearest other heights.
std::optional<double> turnHeight(const std::vector<Knot>& crossings, std::size_t k, double half) {
    // Crossings k and k + 1 share the height h, so the searches start outside that pair and skip
    // further crossings at h.
    const double h = crossings[k].heightM;
    std::optional<double> before, after;
    for (std::size_t j = k; j-- > 0;) {
        if (crossings[j].heightM != h) {
            before = crossings[j].heightM;
            break;
        }
    }
    for (std::size_t j = k + 2; j < crossings.size(); ++j) {
        if (crossings[j].heightM != h) {
            after = crossings[j].heightM;
            break;
        }
    }
    if (before && after) {
        // Lower ground on both sides means a summit: heights 100, 120, 120, 100 with half = 10
        // give 130. The next line is the mirror case, a hollow. With 100, 120, 120, 140 the line
        // just goes on climbing, so there is no turn.
        if (*before < h && *after < h) return h + half;
        if (*before > h && *after > h) return h - half;
        return std::nullopt;
    }
    const std::optional<double> one = after ? after : before;
    if (!one) return std::nullopt;
    // Only one side has another height, so it decides alone: 100, 120, 120 at the end of the line
    // gives 130.
    return *one < h ? h + half : h - half;
}

}  // namespace

Profile fromContours(const ContourSource& map, std::string name,
                     const std::vector<Coordinate>& line) {
    const std::vector<double> cumulative = model::geo::cumulativeKm(line);
    const double total = cumulative.empty() ? 0 : cumulative.back();
    std::vector<Knot> crossings;
    std::vector<double> steps;
    Nearest first, last;

    if (line.size() >= 2) {
        const std::size_t end = line.size() - 1;
        std::size_t s = 0;
        while (true) {
            // Chunks of about 8 km, so a long route never asks for all its contours at once.
            std::size_t e = s + 1;
            while (e < end && cumulative[e] - cumulative[s] < 8) ++e;
            double south = line[s].lat, north = line[s].lat;
            double west = line[s].lon, east = line[s].lon;
            for (std::size_t i = s; i <= e; ++i) {
                south = std::min(south, line[i].lat);
                north = std::max(north, line[i].lat);
                west = std::min(west, line[i].lon);
                east = std::max(east, line[i].lon);
            }
            // The margin of 0.01° also brings in contours a little off the line, which the
            // nearest-point search at the two ends can use.
            const std::vector<ContourLine> contours =
                map.contoursIn(south - 0.01, west - 0.01, north + 0.01, east + 0.01);

            std::vector<double> heights;
            heights.reserve(contours.size());
            for (const ContourLine& c : contours) heights.push_back(c.heightM);
            std::sort(heights.begin(), heights.end());
            heights.erase(std::unique(heights.begin(), heights.end()), heights.end());
            // Gaps between neighbouring distinct heights, gathered over all chunks; their middle
            // value later stands for the map's contour interval.
            for (std::size_t i = 1; i < heights.size(); ++i)
                steps.push_back(heights[i] - heights[i - 1]);

            // Boxes only skip pairs that lie apart; the crossings and their order stay those of
            // the plain walk over every pair.
            std::vector<Box> around(contours.size());
            for (std::size_t k = 0; k < contours.size(); ++k)
                for (const Coordinate& p : contours[k].points) around[k].add(p);
            for (std::size_t i = s; i < e; ++i) {
                const Box step = boxOf(line[i], line[i + 1]);
                for (std::size_t k = 0; k < contours.size(); ++k) {
                    if (!step.meets(around[k])) continue;
                    const ContourLine& c = contours[k];
                    for (std::size_t j = 1; j < c.points.size(); ++j) {
                        if (!step.meets(boxOf(c.points[j - 1], c.points[j]))) continue;
                        const auto t = crossing(line[i], line[i + 1], c.points[j - 1], c.points[j]);
                        if (!t) continue;
                        // The share t is turned into distance along the whole line: a segment from
                        // km 3 to km 5 met at t = 0.25 gives km 3.5.
                        crossings.push_back(
                            {cumulative[i] + *t * (cumulative[i + 1] - cumulative[i]), c.heightM});
                    }
                }
            }
            // Only the first chunk's contours surround the start of the line, and only the final
            // chunk's surround its end.
            if (s == 0) first.consider(contours, line.front());
            if (e == end) {
                last.consider(contours, line.back());
                break;
            }
            // The next chunk starts at the vertex that closed this one, so no segment is skipped
            // or walked twice. As e is at least s + 1, each round moves on.
            s = e;
        }
    }

    // Within a segment the crossings arrive contour by contour, not by distance. Everything below
    // needs them in order of km; the stable sort keeps the walk's order for equal distances.
    std::stable_sort(crossings.begin(), crossings.end(),
                     [](const Knot& a, const Knot& b) { return a.km < b.km; });
    std::vector<Knot> kept;
    kept.reserve(crossings.size());
    for (const Knot& c : crossings) {
        // One contour met twice within a few metres (a line ending on it) counts once.
        if (!kept.empty() && c.km - kept.back().km < 0.005 && c.heightM == kept.back().heightM)
            continue;
        // The test above compares with the last crossing kept, so one at another height in between
        // lets the first height count again.
        kept.push_back(c);
    }
    crossings = std::move(kept);

    std::sort(steps.begin(), steps.end());
    // The upper median, so a few large gaps do not distort it: 20, 20, 60 gives 20. Without two
    // different heights in any chunk, 200 is used.
    const double interval = steps.empty() ? 200 : steps[steps.size() / 2];

    // The limit is 0.02° squared, so an end takes the height of a contour point nearer than 0.02°.
    // A crossing already at km 0 wins. Inserting at the front, and below at the back, keeps the
    // list sorted.
    if (first.squared < 0.0004 && (crossings.empty() || crossings.front().km > 0))
        crossings.insert(crossings.begin(), {0, first.heightM});
    if (last.squared < 0.0004 && (crossings.empty() || crossings.back().km < total))
        crossings.push_back({total, last.heightM});

    std::vector<Knot> knots;
    knots.reserve(crossings.size());
    // Half an interval, but at least 5 m: 20 gives 10, and 5 also gives 5.
    const double half = std::max(interval, 10.0) / 2;
    for (std::size_t k = 0; k < crossings.size(); ++k) {
        knots.push_back(crossings[k]);
        if (k + 1 >= crossings.size()) continue;
        if (crossings[k + 1].heightM != crossings[k].heightM) continue;
        // Equal heights less than 1.5 km apart are joined by a flat stretch, with no summit or
        // hollow guessed between them.
        if (crossings[k + 1].km - crossings[k].km < 1.5) continue;
        // The guessed turn sits halfway: crossings at km 2 and km 6 put it at km 4. turnHeight
        // reads crossings, not knots, so one guess never feeds another.
        if (const auto h = turnHeight(crossings, k, half))
            knots.push_back({(crossings[k].km + crossings[k + 1].km) / 2, *h});
    }

    Profile out;
    out.name = std::move(name);
    out.km = total;
    out.points = line.size();
    // Interpolation reads knots j and j + 1, so fewer than two knots means no heights at all.
    out.heights = knots.size() >= 2;
    out.approximate = true;
    std::vector<double> heights;
    std::size_t j = 0;
    for (const Placement& place : placements(cumulative)) {
        const Coordinate& a = line[place.a];
        const Coordinate& b = line[std::min(place.b, line.size() - 1)];
        Sample sample;
        sample.km = place.km;
        sample.lat = a.lat + (b.lat - a.lat) * place.fraction;
        sample.lon = a.lon + (b.lon - a.lon) * place.fraction;
        sample.kmText = "KM " + track_text::oneDecimal(sample.km);
        if (out.heights) {
            // The cursor j only moves forward, so placements must come in rising distance. It
            // stops at the last but one knot, which keeps j + 1 in range.
            const double d = place.km;
            while (j + 2 < knots.size() && knots[j + 1].km < d) ++j;
            const Knot& p = knots[j];
            const Knot& q = knots[j + 1];
            // Before the first knot and after the last the height is held level; between knots it
            // is linear. From 100 m at km 2 to 120 m at km 4, km 2.5 gives 105 m. The division is
            // reached only when p.km < d < q.km, so it is never by 0.
            double h = 0;
            if (d <= p.km)
                h = p.heightM;
            else if (d >= q.km)
                h = q.heightM;
            else
                h = p.heightM + (q.heightM - p.heightM) * (d - p.km) / (q.km - p.km);
            sample.ele = h;
            heights.push_back(h);
            // Only the text is rounded to tens, as fits a rough figure: 347 reads "about 350 m",
            // while ele keeps the full value.
            sample.heightText =
                "about " + track_text::thousands(track_text::roundToInt(std::round(h / 10) * 10)) +
                " m";
        }
        out.samples.push_back(std::move(sample));
    }
    if (out.heights) {
        const auto [ascent, descent] = track_stats::climb(heights);
        out.ascentM = ascent;
        out.descentM = descent;
        if (!heights.empty()) {
            out.highestM = *std::max_element(heights.begin(), heights.end());
            out.lowestM = *std::min_element(heights.begin(), heights.end());
        }
    }
    return out;
}

// Setting both approximate and noMap lets emptyState tell this line from one whose map has no
// contours along it.
Profile fromContoursNone(std::string name, const std::vector<Coordinate>& line) {
    Profile out;
    out.name = std::move(name);
    out.km = model::geo::lengthKm(line);
    out.points = line.size();
    out.approximate = true;
    out.noMap = true;
    return out;
}

}  // namespace pathwright::core::track_profile
