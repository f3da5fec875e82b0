// SPDX-License-Identifier: GPL-3.0-or-later
#include "track/track_stats.h"

#include <algorithm>
#include <cmath>

#include "gpx/gpx_read.h"
#include "model/geo.h"
#include "text/encoding.h"
#include "text/numbers.h"
#include "text/unicode.h"
#include "xml/coordinate.h"
#include "xml/events.h"

namespace pathwright::core::track_stats {
namespace {

using gpx_read::GpxError;

// A decimal number only: the number reader also takes "0x" forms, which no unit writes.
std::optional<double> elevation(std::string_view whole) {
    const std::string_view trimmed = text::trimWhiteSpace(whole);
    if (trimmed.empty() || trimmed.find_first_of("xX") != std::string_view::npos)
        return std::nullopt;
    const auto value = text::parseDouble(trimmed);
    if (!value || !std::isfinite(*value)) return std::nullopt;
    return value;
}

std::optional<model::Instant> pointTime(std::string_view whole) {
    const std::string_view trimmed = text::trimWhiteSpace(whole);
    if (trimmed.empty()) return std::nullopt;
    return gpx_read::parseDate(trimmed);
}

std::optional<std::string_view> bareAttribute(const char** attributes, std::string_view name) {
    // An attribute in a namespace is reported with its URI, so only a bare name matches.
    for (const char** a = attributes; *a; a += 2) {
        if (name == *a) return std::string_view(a[1]);
    }
    return std::nullopt;
}

// Reads the tracks straight from the reader's events, without a tree: only the point being read
// is open. Only direct children count, as in the file's layout (gpx > trk > trkseg > trkpt >
// ele, time), and of several "name", "ele" or "time" children the first one decides.
class TrackReader final : public xml::Events {
  public:
    bool isGpx = false;
    std::vector<Track> tracks;

    void startElement(const char* reported, const char** attributes) override {
        const std::size_t depth = ++depth_;
        if (capture_ != Capture::none) return;  // inside a text being gathered
        const std::string_view name = xml::localName(reported);
        if (depth == 1) {
            isGpx = name == "gpx";
            return;
        }
        if (!isGpx) return;
        if (depth == 2) {
            inTrack_ = name == "trk";
            if (inTrack_) {
                tracks.emplace_back();
                seenName_ = false;
                name_.reset();
            }
        } else if (depth == 3 && inTrack_) {
            inSegment_ = name == "trkseg";
            if (name == "name" && !seenName_) begin(Capture::name, depth);
        } else if (depth == 4 && inSegment_) {
            inPoint_ = false;
            if (name != "trkpt") return;
            const auto position =
                xml::coordinate(bareAttribute(attributes, "lat"), bareAttribute(attributes, "lon"));
            if (!position) return;
            inPoint_ = true;
            point_ = Point{std::nullopt, position->lat, position->lon, std::nullopt};
            seenEle_ = seenTime_ = false;
        } else if (depth == 5 && inPoint_) {
            if (name == "ele" && !seenEle_) begin(Capture::ele, depth);
            if (name == "time" && !seenTime_) begin(Capture::time, depth);
        }
    }

    void endElement() override {
        const std::size_t depth = depth_--;
        if (capture_ != Capture::none) {
            if (depth != captureDepth_) return;
            finish();
            return;
        }
        if (!isGpx) return;
        if (depth == 2 && inTrack_) {
            tracks.back().name = name_.value_or("Track");
            inTrack_ = false;
        } else if (depth == 3) {
            inSegment_ = false;
        } else if (depth == 4 && inPoint_) {
            tracks.back().points.push_back(point_);
            inPoint_ = false;
        }
    }

    void text(std::string_view piece) override {
        if (capture_ != Capture::none) text_.append(piece);
    }

  private:
    enum class Capture : std::uint8_t { none, name, ele, time };

    void begin(Capture what, std::size_t depth) {
        capture_ = what;
        captureDepth_ = depth;
        text_.clear();
    }

    void finish() {
        switch (capture_) {
            case Capture::name: {
                seenName_ = true;
                const std::string_view trimmed = text::trimWhiteSpace(text_);
                if (!trimmed.empty()) name_ = std::string(trimmed);
                break;
            }
            case Capture::ele:
                seenEle_ = true;
                point_.elevation = elevation(text_);
                break;
            case Capture::time:
                seenTime_ = true;
                point_.time = pointTime(text_);
                break;
            case Capture::none:
                break;
        }
        capture_ = Capture::none;
    }

    std::size_t depth_ = 0;
    bool inTrack_ = false, inSegment_ = false, inPoint_ = false;
    bool seenName_ = false, seenEle_ = false, seenTime_ = false;
    std::optional<std::string> name_;
    Point point_;
    Capture capture_ = Capture::none;
    std::size_t captureDepth_ = 0;
    std::string text_;
};

model::Coordinate at(const Point& point) { return {point.latitude, point.longitude}; }

std::optional<double> movingSeconds(const std::vector<Point>& points, std::size_t timed) {
    if (timed < 2) return std::nullopt;
    double moving = 0;
    for (std::size_t i = 1; i < points.size(); ++i) {
        const auto& a = points[i - 1];
        const auto& b = points[i];
        if (!a.time || !b.time) continue;
        const double dt = secondsBetween(*a.time, *b.time);
        if (!(dt > 0 && dt <= 600)) continue;
        const double km = model::geo::distanceKm(at(a), at(b));
        if (km / (dt / 3600.0) >= 1.0) moving += dt;
    }
    return moving;
}

std::optional<double> area(const std::vector<Point>& points, double km) {
    const std::size_t n = points.size();
    if (n < 4) return std::nullopt;
    const double ends = model::geo::distanceKm(at(points.front()), at(points.back()));
    if (ends > std::max(0.2, 0.05 * km)) return std::nullopt;
    constexpr double radiansPerDegree = 0.017453292519943295;
    constexpr double radiusMetres = 6371008.8;
    double latitudes = 0;
    for (const Point& p : points) latitudes += p.latitude;
    const double meanLatitude = latitudes / static_cast<double>(n);
    const double xScale =
        radiansPerDegree * radiusMetres * std::cos(meanLatitude * radiansPerDegree);
    const double yScale = radiansPerDegree * radiusMetres;
    double sum = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const Point& p = points[i];
        const Point& q = points[(i + 1) % n];
        sum +=
            p.longitude * xScale * q.latitude * yScale - q.longitude * xScale * p.latitude * yScale;
    }
    return std::fabs(sum) / 2.0 / 1'000'000.0;
}

}  // namespace

double secondsBetween(const model::Instant& a, const model::Instant& b) {
    const std::int64_t milliseconds =
        (b.seconds - a.seconds) * 1000 + (static_cast<std::int64_t>(b.nanoseconds / 1'000'000) -
                                          static_cast<std::int64_t>(a.nanoseconds / 1'000'000));
    return static_cast<double>(milliseconds) / 1000.0;
}

std::pair<double, double> climb(const std::vector<double>& heights) {
    if (heights.empty()) return {0, 0};
    enum class Direction { undecided, rising, falling };
    double base = heights.front();
    double extreme = heights.front();
    Direction direction = Direction::undecided;
    double ascent = 0, descent = 0;
    for (std::size_t i = 1; i < heights.size(); ++i) {
        const double h = heights[i];
        switch (direction) {
            case Direction::undecided:
                if (h - base >= 3) {
                    direction = Direction::rising;
                    extreme = h;
                } else if (base - h >= 3) {
                    direction = Direction::falling;
                    extreme = h;
                }
                break;
            case Direction::rising:
                if (h > extreme) {
                    extreme = h;
                } else if (extreme - h >= 3) {
                    ascent += extreme - base;
                    base = extreme;
                    extreme = h;
                    direction = Direction::falling;
                }
                break;
            case Direction::falling:
                if (h < extreme) {
                    extreme = h;
                } else if (h - extreme >= 3) {
                    descent += base - extreme;
                    base = extreme;
                    extreme = h;
                    direction = Direction::rising;
                }
                break;
        }
    }
    if (direction == Direction::rising) ascent += extreme - base;
    if (direction == Direction::falling) descent += base - extreme;
    return {ascent, descent};
}

TracksRead tracksOfGpx(std::string_view bytes) {
    const text::XmlText decoded = text::decodeXmlInPlace(bytes);
    // The decoder's own sentence, as the figures have always shown it.
    if (!decoded.ok()) return GpxError::io(decoded.error);
    TrackReader reader;
    std::string error;
    try {
        error = xml::parseEvents(decoded.text(), reader);
    } catch (const std::exception& e) {
        error = e.what();
    }
    if (!error.empty()) return GpxError::xml(std::move(error));
    if (!reader.isGpx) return GpxError::notGpx();
    return std::move(reader.tracks);
}

TrackStats stats(std::string name, const std::vector<Point>& points) {
    TrackStats out;
    out.name = std::move(name);
    out.points = points.size();
    for (std::size_t i = 1; i < points.size(); ++i)
        out.km += model::geo::distanceKm(at(points[i - 1]), at(points[i]));

    std::size_t timed = 0;
    std::vector<double> heights;
    for (const Point& p : points) {
        if (p.elevation) heights.push_back(*p.elevation);
        if (!p.time) continue;
        ++timed;
        if (!out.start || *p.time < *out.start) out.start = p.time;
        if (!out.end || *p.time > *out.end) out.end = p.time;
    }
    if (out.start) out.seconds = secondsBetween(*out.start, *out.end);
    out.movingSeconds = movingSeconds(points, timed);
    if (heights.size() >= 2 && 2 * heights.size() >= points.size()) {
        const auto [ascent, descent] = climb(heights);
        out.ascentM = ascent;
        out.descentM = descent;
    }
    out.areaKm2 = area(points, out.km);
    return out;
}

StatsRead ofGpx(std::string_view bytes) {
    auto tracks = tracksOfGpx(bytes);
    if (auto* error = std::get_if<GpxError>(&tracks)) return *error;
    std::vector<TrackStats> all;
    for (auto& track : std::get<std::vector<Track>>(tracks))
        all.push_back(stats(std::move(track.name), track.points));
    return all;
}

model::Json toJson(const TrackStats& s) {
    const auto number = [](const std::optional<double>& v) -> model::Json {
        return v ? model::Json(*v) : model::Json(nullptr);
    };
    const auto time = [](const std::optional<model::Instant>& v) -> model::Json {
        return v ? model::Json(model::epoch_seconds::utcText(*v)) : model::Json(nullptr);
    };
    return {{"name", s.name},
            {"points", s.points},
            {"start", time(s.start)},
            {"end", time(s.end)},
            {"seconds", number(s.seconds)},
            {"movingSeconds", number(s.movingSeconds)},
            {"km", s.km},
            {"ascentM", number(s.ascentM)},
            {"descentM", number(s.descentM)},
            {"areaKm2", number(s.areaKm2)}};
}

}  // namespace pathwright::core::track_stats
