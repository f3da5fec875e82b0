// SPDX-License-Identifier: GPL-3.0-or-later
#include "track/track_figures.h"

#include <fmt/format.h>

#include <cmath>

#include "bridge/bridge.h"
#include "bridge/shared_code_log.h"

namespace pathwright::kit {

// Gets the figures of a file's tracks from the core's track.stats, derives speeds from them and
// words durations. Both forms of of() make the same call, one with a path, the other with bytes,
// and turn an exception into a log entry and no value, so an empty list stays distinct from a
// failure. The codec carries the record to and from JSON by field name.
std::optional<double> TrackFigures::speedKmh() const {
    // Written as a negated comparison so that NaN is refused along with zero and negative
    // durations. 30 km in 5400 seconds is 30 / 1.5, or 20 km/h.
    if (!seconds || !(*seconds > 0)) return std::nullopt;
    return km / (*seconds / 3600);
}

std::optional<double> TrackFigures::movingSpeedKmh() const {
    if (!movingSeconds || !(*movingSeconds > 0)) return std::nullopt;
    return km / (*movingSeconds / 3600);
}

std::optional<std::vector<TrackFigures>> TrackFigures::of(const std::filesystem::path& file) {
    try {
        return Bridge::call<std::vector<TrackFigures>>("track.stats",
                                                       {{"path", Bridge::value(file.string())}});
    } catch (const std::exception& e) {
        SharedCodeLog::failed("track.stats", e);
        return std::nullopt;
    }
}

std::optional<std::vector<TrackFigures>> TrackFigures::of(std::span<const std::uint8_t> bytes) {
    try {
        return Bridge::call<std::vector<TrackFigures>>("track.stats", {}, bytes);
    } catch (const std::exception& e) {
        SharedCodeLog::failed("track.stats", e);
        return std::nullopt;
    }
}

std::string TrackFigures::hours(std::optional<double> seconds) {
    if (!seconds || !std::isfinite(*seconds)) return "–";
    // Rounding to whole minutes comes before the split, so the carry reaches the hours: 3599
    // seconds become 60 minutes and read "1 h 00", not "0 h 60".
    const double minutes = std::round(*seconds / 60);
    // Far beyond any recording; kept from overflowing the conversion below.
    if (std::fabs(minutes) > 9e15) return "–";
    const auto whole = static_cast<std::int64_t>(minutes);
    return fmt::format("{} h {:02}", whole / 60, whole % 60);
}

Json Codec<TrackFigures>::encode(const TrackFigures& f) {
    Json o = Json::object();
    fields::put(o, "name", f.name);
    fields::put(o, "points", f.points);
    fields::put(o, "start", f.start);
    fields::put(o, "end", f.end);
    fields::put(o, "seconds", f.seconds);
    fields::put(o, "movingSeconds", f.movingSeconds);
    fields::put(o, "km", f.km);
    fields::put(o, "ascentM", f.ascentM);
    fields::put(o, "descentM", f.descentM);
    fields::put(o, "areaKm2", f.areaKm2);
    return o;
}

TrackFigures Codec<TrackFigures>::decode(const Json& value) {
    const Json& o = fields::object(value, "TrackFigures");
    // The values fill the struct by position, so their order must follow its declaration.
    return {fields::required<std::string>(o, "name"), fields::required<std::int64_t>(o, "points"),
            fields::optional<SystemTime>(o, "start"), fields::optional<SystemTime>(o, "end"),
            fields::optional<double>(o, "seconds"),   fields::optional<double>(o, "movingSeconds"),
            fields::required<double>(o, "km"),        fields::optional<double>(o, "ascentM"),
            fields::optional<double>(o, "descentM"),  fields::optional<double>(o, "areaKm2")};
}

}  // namespace pathwright::kit
