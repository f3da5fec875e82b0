// SPDX-License-Identifier: GPL-3.0-or-later
#include "track/track_profile.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "model/geo.h"
#include "track/track_text.h"

namespace pathwright::core::track_profile {
namespace {

using track_stats::Point;

model::Coordinate at(const Point& point) { return {point.latitude, point.longitude}; }

std::optional<double> seconds(const Point& point) {
    if (!point.time) return std::nullopt;
    return model::epoch_seconds::seconds(*point.time);
}

// A pause runs over consecutive stopped pairs; its end is the later point of its last pair.
std::vector<Stop> stops(const std::vector<Point>& points, const std::vector<double>& cumulative) {
    // Pairs with a missing time, or with no time passing between their points, are skipped without
    // closing an open pause, so a pause can run on across them.
    std::vector<Stop> found;
    bool open = false;
    double start = 0;
    std::size_t startIndex = 0;
    double lastLater = 0;
    const auto close = [&] {
        // Two minutes is the shortest pause kept: two stopped pairs of 60 s make one, while 119 s
        // in all are dropped.
        if (open && lastLater - start >= 120)
            found.push_back({cumulative[startIndex], start, lastLater});
        open = false;
    };
    for (std::size_t i = 1; i < points.size(); ++i) {
        const Point& a = points[i - 1];
        const Point& b = points[i];
        if (!a.time || !b.time) continue;
        const double dt = track_stats::secondsBetween(*a.time, *b.time);
        if (dt <= 0) continue;
        const double km = model::geo::distanceKm(at(a), at(b));
        // The exact opposite of the moving test in track_stats' Figures::add, so the limits must
        // change together. A gap of more than ten minutes counts as stopped whatever the distance;
        // below that, 10 m in 60 s is 0.6 km/h and so stopped.
        const bool stopped = dt > 600 || km / (dt / 3600.0) < 1.0;
        if (stopped && !open) {
            open = true;
            start = model::epoch_seconds::seconds(*a.time);
            startIndex = i - 1;
        } else if (!stopped) {
            close();
        }
        // Must come after close() above: a pause ended by a moving pair then still ends at the
        // last stopped pair's later point.
        lastLater = model::epoch_seconds::seconds(*b.time);
    }
    // A pause that lasts until the end of the track has no moving pair to close it.
    close();
    return found;
}

// Linear between two known values (100 and 110 at 0.25 give 102.5). With one end missing the other
// is taken unchanged, and with both missing the result is empty.
std::optional<double> between(std::optional<double> a, std::optional<double> b, double f) {
    if (a && b) return *a + (*b - *a) * f;
    return a ? a : b;
}

// Rounds to minutes before splitting off the hours, so the minutes part stays below 60: 3900 s
// give 65 minutes, hence "1 h 05".
std::string durationText(double seconds) {
    const std::int64_t minutes = track_text::roundToInt(seconds / 60.0);
    if (minutes < 60) return fmt::format("{} min", minutes);
    return fmt::format("{} h {:02}", minutes / 60, minutes % 60);
}

// A pause wins over the speed, and both of its ends belong to it. A sample without a time can
// still have a speed, taken from its neighbours, and is then shown without a clock.
std::string speedText(const Sample& sample, const std::vector<Stop>& stops,
                      const std::string& clock) {
    if (sample.time) {
        for (const Stop& stop : stops) {
            if (stop.start <= *sample.time && *sample.time <= stop.end) {
                return fmt::format("stopped {} · {}–{}", durationText(stop.end - stop.start),
                                   track_text::clock(stop.start), track_text::clock(stop.end));
            }
        }
    }
    if (sample.kmh) {
        const std::string speed = track_text::oneDecimal(*sample.kmh);
        return clock.empty() ? speed + " km/h" : fmt::format("{} km/h · {}", speed, clock);
    }
    return clock;
}

}  // namespace

std::vector<Placement> placements(const std::vector<double>& cumulative) {
    const std::size_t points = cumulative.size();
    if (points == 0) return {};
    const double km = cumulative.back();
    // Written as !(km > 0) so that a NaN length also ends here and not in the divisions below.
    if (points == 1 || !(km > 0)) return {{0, 0, points == 1 ? std::size_t{0} : std::size_t{1}, 0}};
    const double perTenMetres = std::floor(km / 0.01) + 1;
    // Clamped while still a double, because casting an oversized value to an integer is undefined.
    // A line of 0.055 km gets 5 + 1 = 6 samples 11 m apart; 10 km would ask for about 1000, gets
    // 400, and they lie about 25 m apart. The minimum of 2 keeps n - 1 above zero.
    const auto n =
        static_cast<std::size_t>(std::clamp(perTenMetres, 2.0, static_cast<double>(maxSamples)));
    std::vector<Placement> out;
    out.reserve(n);
    std::size_t a = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double d = km * static_cast<double>(i) / static_cast<double>(n - 1);
        // Only forward: the whole walk is linear in points plus samples.
        while (a + 2 < points && cumulative[a + 1] < d) ++a;
        const double length = cumulative[a + 1] - cumulative[a];
        // Repeated points make a segment of length 0, which must not be divided by; the clamp
        // absorbs rounding in d at the ends.
        const double f = length > 0 ? std::clamp((d - cumulative[a]) / length, 0.0, 1.0) : 0.0;
        out.push_back({d, a, a + 1, f});
    }
    return out;
}

Profile profile(std::string name, const std::vector<Point>& points) {
    Profile out;
    out.points = points.size();
    std::vector<model::Coordinate> line;
    line.reserve(points.size());
    for (const Point& p : points) line.push_back(at(p));
    const std::vector<double> cumulative = model::geo::cumulativeKm(line);
    out.km = cumulative.empty() ? 0 : cumulative.back();

    // Takes a copy of the name, so the move on the next line has to stay after it.
    const track_stats::TrackStats figures = track_stats::stats(name, points);
    out.name = std::move(name);
    // Heights count as present only under the rule in Figures::finish, so a few stray elevations
    // draw no height line.
    out.heights = figures.ascentM.has_value();
    out.times = figures.seconds.has_value();
    if (out.times && points.size() >= 2) out.stops = stops(points, cumulative);

    for (const Placement& place : placements(cumulative)) {
        const Point& a = points[place.a];
        const Point& b = points[std::min(place.b, points.size() - 1)];
        Sample sample;
        sample.km = place.km;
        sample.lat = a.latitude + (b.latitude - a.latitude) * place.fraction;
        sample.lon = a.longitude + (b.longitude - a.longitude) * place.fraction;
        if (out.heights) {
            sample.ele =
                a.elevation ? between(a.elevation, b.elevation, place.fraction) : b.elevation;
        }
        sample.time = between(seconds(a), seconds(b), place.fraction);
        out.samples.push_back(std::move(sample));
    }

    const std::size_t n = out.samples.size();
    for (std::size_t i = 0; i < n; ++i) {
        // Speed is measured over up to five samples, two on each side and fewer at the ends, which
        // needs all samples placed first. With samples 10 m apart, 0.04 km in 30 s gives 4.8 km/h.
        // A lone sample is its own neighbour and gets no speed.
        const Sample& a = out.samples[i >= 2 ? i - 2 : 0];
        const Sample& b = out.samples[std::min(i + 2, n - 1)];
        if (a.time && b.time && *b.time - *a.time > 0)
            out.samples[i].kmh = (b.km - a.km) / ((*b.time - *a.time) / 3600.0);
    }

    // Runs after the speeds are set, since speedText reads them.
    for (Sample& sample : out.samples) {
        const std::string clock = sample.time ? track_text::clock(*sample.time) : std::string();
        sample.kmText = "KM " + track_text::oneDecimal(sample.km);
        if (sample.ele) {
            const std::string metres = track_text::thousands(track_text::roundToInt(*sample.ele));
            sample.heightText =
                clock.empty() ? metres + " m" : fmt::format("{} m · {}", metres, clock);
        } else {
            sample.heightText = clock;
        }
        sample.speedText = speedText(sample, out.stops, clock);
        // The maximum of the smoothed sample speeds, not of single point pairs, so one jumping
        // position weighs less.
        if (sample.kmh && (!out.fastestKmh || *sample.kmh > *out.fastestKmh))
            out.fastestKmh = sample.kmh;
    }

    out.ascentM = figures.ascentM;
    out.descentM = figures.descentM;
    out.seconds = figures.seconds;
    if (out.heights) {
        // Taken from the recorded points, because the samples can step over a summit.
        for (const Point& p : points) {
            if (!p.elevation) continue;
            if (!out.highestM || *p.elevation > *out.highestM) out.highestM = p.elevation;
            if (!out.lowestM || *p.elevation < *out.lowestM) out.lowestM = p.elevation;
        }
    }
    if (figures.seconds && *figures.seconds > 0)
        out.averageKmh = figures.km / (*figures.seconds / 3600.0);
    if (figures.movingSeconds && *figures.movingSeconds > 0)
        out.movingKmh = figures.km / (*figures.movingSeconds / 3600.0);
    // Times out of order can make the moving time exceed the span: at 0, 300, 100 and 400 s, two
    // moving steps add up to 600 s within a span of 400 s. The difference is then held at 0.
    if (figures.seconds && figures.movingSeconds)
        out.stoppedSeconds = std::max(*figures.seconds - *figures.movingSeconds, 0.0);
    return out;
}

ProfilesRead ofGpx(std::string_view bytes) {
    auto tracks = track_stats::tracksOfGpx(bytes);
    // A file that fails to read gives its error alone; a GPX file without tracks gives an empty
    // list.
    if (auto* error = std::get_if<gpx_read::GpxError>(&tracks)) return *error;
    std::vector<Profile> all;
    for (auto& track : std::get<std::vector<track_stats::Track>>(tracks))
        all.push_back(profile(std::move(track.name), track.points));
    return all;
}

}  // namespace pathwright::core::track_profile
