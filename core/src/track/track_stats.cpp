// SPDX-License-Identifier: GPL-3.0-or-later
#include "track/track_stats.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>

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

std::optional<model::Instant> pointTime(std::string_view whole) {
    const std::string_view trimmed = text::trimWhiteSpace(whole);
    // An empty or blank time element counts as no time and never reaches the date parser.
    if (trimmed.empty()) return std::nullopt;
    return gpx_read::parseDate(trimmed);
}

std::optional<std::string_view> bareAttribute(const char** attributes, std::string_view name) {
    // An attribute in a namespace is reported with its URI, so only a bare name matches.
    for (const char** a = attributes; *a; a += 2) {
        // Names and values alternate in the array and a null name ends it, hence the step of two.
        // The returned view borrows the value's characters and is used only within the same event.
        if (name == *a) return std::string_view(a[1]);
    }
    return std::nullopt;
}

// Reads the tracks straight from the reader's events, without a tree: only the point being read
// is open. Only direct children count, as in the file's layout (gpx > trk > trkseg > trkpt >
// ele, time), and of several "name", "ele" or "time" children the first one decides.
class TrackReader final : public xml::Events {
  public:
    /// lean: each track's figures worked out as it is read, keeping only its positions.
    explicit TrackReader(bool lean) : lean_(lean) {}

    // Stays false until a root element named "gpx" arrives; parsed() turns a false value into the
    // not-a-GPX error.
    bool isGpx = false;
    // In lean mode this holds just the track being read, for its name, and the results go to
    // figures instead.
    std::vector<Track> tracks;
    std::vector<TrackStats> figures;

    void startElement(const char* reported, const char** attributes) override {
        // Counted before any early return, so that each start is matched by the decrement in
        // endElement. The root has depth 1.
        const std::size_t depth = ++depth_;
        if (capture_ != Capture::none) return;  // inside a text being gathered
        const std::string_view name = xml::localName(reported);
        if (depth == 1) {
            isGpx = name == "gpx";
            return;
        }
        if (!isGpx) return;
        if (depth == 2) {
            // Any other child of the root clears the flag, so what lies inside it is not taken for
            // track content.
            inTrack_ = name == "trk";
            if (inTrack_) {
                tracks.emplace_back();
                // Reset per track and not per segment: the segments of a track run on into each
                // other, and the gap between two of them counts as a step.
                trackFigures_ = Figures{};
                positions_.clear();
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
            // A point without a usable position is dropped whole: with inPoint_ false, its
            // children and its end are ignored.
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
            // Elements nested in a gathered text only move the depth; the gathering ends with the
            // element that began it.
            if (depth != captureDepth_) return;
            finish();
            return;
        }
        if (!isGpx) return;
        if (depth == 2 && inTrack_) {
            // Applied at the track's end, because the name may come after the segments.
            tracks.back().name = name_.value_or("Track");
            if (lean_) {
                // Figures are finished while positions_ still holds this track's points; the
                // placeholder track is then removed, so memory doesn't grow with the points of
                // earlier tracks.
                figures.push_back(trackFigures_.finish(
                    std::move(tracks.back().name), [&](std::size_t i) { return positions_[i]; }));
                tracks.pop_back();
            }
            inTrack_ = false;
        } else if (depth == 3) {
            inSegment_ = false;
        } else if (depth == 4 && inPoint_) {
            // The point is stored at its end, not its start, since its elevation and time arrive
            // in between.
            if (lean_) {
                trackFigures_.add(point_.latitude, point_.longitude, point_.elevation, point_.time);
                positions_.push_back({point_.latitude, point_.longitude});
            } else {
                tracks.back().points.push_back(point_);
            }
            inPoint_ = false;
        }
    }

    void text(std::string_view piece) override {
        // The parser may deliver one text in several pieces, so they are joined here and read only
        // in finish().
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
                // Set even when the text turns out blank, so a blank first name still shuts out
                // later ones and the track ends up as "Track". The elevation and time flags work
                // alike.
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

    bool lean_;
    Figures trackFigures_;
    // Filled in lean mode only; the area needs every position again once the mean latitude is
    // known.
    std::vector<model::Coordinate> positions_;
    std::size_t depth_ = 0;
    bool inTrack_ = false, inSegment_ = false, inPoint_ = false;
    bool seenName_ = false, seenEle_ = false, seenTime_ = false;
    std::optional<std::string> name_;
    Point point_;
    Capture capture_ = Capture::none;
    std::size_t captureDepth_ = 0;
    std::string text_;
};

}  // namespace

double secondsBetween(const model::Instant& a, const model::Instant& b) {
    // Each instant is cut to whole milliseconds before subtracting. The casts keep the difference
    // signed: from 10.9 s to 12.1 s is 2000 + (100 - 900) = 1200 ms, so 1.2 s. The result is
    // negative when b is earlier.
    const std::int64_t milliseconds =
        (b.seconds - a.seconds) * 1000 + (static_cast<std::int64_t>(b.nanoseconds / 1'000'000) -
                                          static_cast<std::int64_t>(a.nanoseconds / 1'000'000));
    return static_cast<double>(milliseconds) / 1000.0;
}

// Adds up climbs and descents while ignoring wobbles under 3 m. base_ is where the current leg
// began and extreme_ its furthest height so far; a leg is booked when the height turns back by 3 m
// or more. Heights 100, 102, 104, 103, 110, 106 start rising at 104, ignore the 103, and book 110
// - 100 = 10 m at 106, where a falling leg starts from 110.
void Climb::add(double h) {
    if (!started_) {
        started_ = true;
        base_ = extreme_ = h;
        return;
    }
    switch (direction_) {
        case Direction::undecided:
            // base_ stays at the first height until a direction is known, so slow changes add up
            // to the 3 m instead of being lost step by step.
            if (h - base_ >= 3) {
                direction_ = Direction::rising;
                extreme_ = h;
            } else if (base_ - h >= 3) {
                direction_ = Direction::falling;
                extreme_ = h;
            }
            break;
        case Direction::rising:
            if (h > extreme_) {
                extreme_ = h;
            } else if (extreme_ - h >= 3) {
                ascent_ += extreme_ - base_;
                base_ = extreme_;
                extreme_ = h;
                direction_ = Direction::falling;
            }
            break;
        case Direction::falling:
            if (h < extreme_) {
                extreme_ = h;
            } else if (h - extreme_ >= 3) {
                descent_ += base_ - extreme_;
                base_ = extreme_;
                extreme_ = h;
                direction_ = Direction::rising;
            }
            break;
    }
}

std::pair<double, double> Climb::totals() const {
    // Works on copies and adds the leg still open, so it can be called midway without disturbing
    // later heights. In the example at add, the open fall from 110 to 106 gives 4 m of descent.
    double ascent = ascent_, descent = descent_;
    if (direction_ == Direction::rising) ascent += extreme_ - base_;
    if (direction_ == Direction::falling) descent += base_ - extreme_;
    return {ascent, descent};
}

std::pair<double, double> climb(const std::vector<double>& heights) {
    Climb counter;
    for (const double h : heights) counter.add(h);
    return counter.totals();
}

void Figures::add(double latitude, double longitude, std::optional<double> elevation,
                  const std::optional<model::Instant>& time) {
    const model::Coordinate here{latitude, longitude};
    if (points_ == 0) {
        first_ = here;
    } else {
        const double km = model::geo::distanceKm(last_, here);
        km_ += km;
        // Moving: a step of at most ten minutes at 1 km/h or more.
        if (lastTime_ && time) {
            const double dt = secondsBetween(*lastTime_, *time);
            // A step with equal or backward times is left out, which also avoids dividing by zero.
            if (dt > 0 && dt <= 600 && km / (dt / 3600.0) >= 1.0) moving_ += dt;
        }
    }
    ++points_;
    last_ = here;
    // Overwritten even when this point has no time, so the step after an untimed point is not
    // counted as moving.
    lastTime_ = time;
    latitudes_ += latitude;
    if (elevation) {
        ++heights_;
        climb_.add(*elevation);
    }
    if (time) {
        ++timed_;
        // The earliest and latest times, not the first and last, so points out of order still give
        // a span that is not negative.
        if (!start_ || *time < *start_) start_ = time;
        if (!end_ || *time > *end_) end_ = time;
    }
}

TrackStats Figures::finish(std::string name, const Position& position) const {
    TrackStats out;
    out.name = std::move(name);
    out.points = points_;
    out.km = km_;
    out.start = start_;
    out.end = end_;
    // start_ and end_ are set by the same points, so one check covers both. A single timed point
    // gives 0 seconds.
    if (start_) out.seconds = secondsBetween(*start_, *end_);
    if (timed_ >= 2) out.movingSeconds = moving_;
    // Climb figures need at least two heights and heights on at least half the points: of 10
    // points, 5 with a height are enough and 4 are not.
    if (heights_ >= 2 && 2 * heights_ >= points_) {
        const auto [ascent, descent] = climb_.totals();
        out.ascentM = ascent;
        out.descentM = descent;
    }
    // A closed loop's area, by the shoelace formula on a plane around the mean latitude.
    const std::size_t n = points_;
    const double ends = model::geo::distanceKm(first_, last_);
    // The ends may lie 200 m apart, or 5 % of the length if that is more: 200 m for a 3 km line,
    // 500 m for one of 10 km. The check on n also keeps an empty track from the division by n and
    // from position(0).
    if (n < 4 || ends > std::max(0.2, 0.05 * km_)) return out;
    constexpr double radiansPerDegree = 0.017453292519943295;
    constexpr double radiusMetres = 6371008.8;
    const double meanLatitude = latitudes_ / static_cast<double>(n);
    // A degree of longitude shrinks with the cosine of the latitude; at 60 degrees it is half as
    // long as at the equator.
    const double xScale =
        radiansPerDegree * radiusMetres * std::cos(meanLatitude * radiansPerDegree);
    const double yScale = radiansPerDegree * radiusMetres;
    double sum = 0;
    model::Coordinate p = position(0);
    for (std::size_t i = 0; i < n; ++i) {
        // The last point joins back to the first, closing the ring. Carrying q over into p asks
        // for each position just once.
        const model::Coordinate q = i + 1 < n ? position(i + 1) : first_;
        sum += p.lon * xScale * q.lat * yScale - q.lon * xScale * p.lat * yScale;
        p = q;
    }
    // The sum is twice the area in square metres, signed by the direction of travel, hence fabs. A
    // square of 1000 m a side sums to 2,000,000 and gives 1 km².
    out.areaKm2 = std::fabs(sum) / 2.0 / 1'000'000.0;
    return out;
}

// A decimal number only: the number reader also takes "0x" forms, which no unit writes.
std::optional<double> elevation(std::string_view whole) {
    const std::string_view trimmed = text::trimWhiteSpace(whole);
    if (trimmed.empty() || trimmed.find_first_of("xX") != std::string_view::npos)
        return std::nullopt;
    const auto value = text::parseDouble(trimmed);
    // Infinite and NaN values are refused, as one of them would spoil the climb totals and the
    // extremes.
    if (!value || !std::isfinite(*value)) return std::nullopt;
    return value;
}

namespace {

std::optional<GpxError> parsed(std::string_view bytes, TrackReader& reader) {
    const text::XmlText decoded = text::decodeXmlInPlace(bytes);
    // The decoder's own sentence, as the figures have always shown it.
    if (!decoded.ok()) return GpxError::io(decoded.error);
    std::string error;
    // An exception thrown during the parse, by the reader's own handlers too, becomes an XML error
    // instead of leaving this function.
    try {
        error = xml::parseEvents(decoded.text(), reader);
    } catch (const std::exception& e) {
        error = e.what();
    }
    if (!error.empty()) return GpxError::xml(std::move(error));
    // Asked last, since the flag means something only after a parse without errors. On any error
    // the callers drop what the reader has gathered.
    if (!reader.isGpx) return GpxError::notGpx();
    return std::nullopt;
}

}  // namespace

TracksRead tracksOfGpx(std::string_view bytes) {
    TrackReader reader(false);
    if (auto error = parsed(bytes, reader)) return *std::move(error);
    // The move is needed: returning a member would otherwise copy all the points.
    return std::move(reader.tracks);
}

// One thread counting the blocks handed to it, in the order they came.
struct FiguresWatcher::Worker {
    // Guards blocks, counting, stop and fault. The running figures in track_ are not under it;
    // they rely on the waiting in trackEnded.
    std::mutex lock;
    std::condition_variable changed;
    std::deque<std::vector<Pending>> blocks;
    std::size_t counting = 0;  // blocks handed and not yet counted
    bool stop = false;
    // The first exception met while counting, kept for trackEnded to throw on the caller's thread.
    std::exception_ptr fault;
    std::thread thread;
};

FiguresWatcher::FiguresWatcher(std::size_t pointsPerBlock)
    : pointsPerBlock_(std::max<std::size_t>(pointsPerBlock, 1)) {}

FiguresWatcher::~FiguresWatcher() {
    if (!worker_) return;
    {
        std::lock_guard held(worker_->lock);
        // Set under the lock so the worker can't miss it between testing its condition and going
        // to sleep. The worker still counts the blocks already queued before it ends, and it must
        // be joined because it uses this object.
        worker_->stop = true;
    }
    worker_->changed.notify_all();
    worker_->thread.join();
}

void FiguresWatcher::count(const std::vector<Pending>& block) {
    for (const Pending& p : block) {
        // Short elevation texts are parsed here and not in point(), which moves that work to the
        // worker once there is one.
        const std::optional<double> height =
            p.hasText ? elevation(std::string_view(p.text.data(), p.textSize)) : p.height;
        track_.add(p.latitude, p.longitude, height, p.time);
    }
}

void FiguresWatcher::hand() {
    if (block_.empty()) return;
    if (!worker_) {
        worker_ = std::make_unique<Worker>();
        worker_->thread = std::thread([this, worker = worker_.get()] {
            std::unique_lock held(worker->lock);
            for (;;) {
                worker->changed.wait(held, [&] { return worker->stop || !worker->blocks.empty(); });
                // After the wait, an empty queue can only mean stop was set.
                if (worker->blocks.empty()) return;
                std::vector<Pending> block = std::move(worker->blocks.front());
                worker->blocks.pop_front();
                // Counting runs unlocked so that the caller can queue further blocks meanwhile.
                held.unlock();
                try {
                    count(block);
                } catch (...) {
                    held.lock();
                    // An exception leaving the thread would end the program, so the first is
                    // stored and the loop goes on.
                    if (!worker->fault) worker->fault = std::current_exception();
                    held.unlock();
                }
                held.lock();
                // Lowered after a failed block too, otherwise trackEnded would wait forever.
                --worker->counting;
                worker->changed.notify_all();
            }
        });
    }
    {
        std::lock_guard held(worker_->lock);
        worker_->blocks.push_back(std::move(block_));
        // Raised under the same lock as the push, so the worker can't lower it first.
        ++worker_->counting;
    }
    worker_->changed.notify_all();
    // Gives the moved-from vector a defined, empty state before it is filled again.
    block_ = {};
    block_.reserve(pointsPerBlock_);
}

void FiguresWatcher::point(const model::TrackPoint& point, std::optional<std::string_view> ele) {
    Pending pending{point.coordinate.lat, point.coordinate.lon, point.time, {}, {}, 0, false};
    // The text is copied because the block is counted later, when the caller's view may no longer
    // hold. A text too long for the buffer is parsed at once instead. The buffer may not grow
    // beyond 255 characters, as textSize is a single byte.
    if (ele && ele->size() <= pending.text.size()) {
        std::copy(ele->begin(), ele->end(), pending.text.begin());
        pending.textSize = static_cast<std::uint8_t>(ele->size());
        pending.hasText = true;
    } else if (ele) {
        pending.height = elevation(*ele);
    }
    if (block_.empty()) block_.reserve(pointsPerBlock_);
    block_.push_back(pending);
    if (block_.size() >= pointsPerBlock_) hand();
}

void FiguresWatcher::trackEnded(const model::Track& track) {
    if (worker_) {
        // Hands over the last, partly filled block. Once a worker exists, later short tracks go
        // through it as well, so track_ is never counted by two threads at once.
        hand();
        std::unique_lock held(worker_->lock);
        // With nothing left to count the worker no longer touches track_, and taking the lock
        // makes its writes visible here.
        worker_->changed.wait(held, [&] { return worker_->counting == 0; });
        // The exchange clears the fault, so it is thrown only once.
        if (worker_->fault) std::rethrow_exception(std::exchange(worker_->fault, nullptr));
    } else {
        // A short track is counted here: a thread would cost more than its points.
        count(block_);
        block_.clear();
    }
    // The track must hold the same points, in the same order, as were given to point(), since
    // positions are looked up by index.
    figures.push_back(
        track_.finish(track.name, [&](std::size_t i) { return track.points[i].coordinate; }));
    track_ = Figures{};
}

TrackStats stats(std::string name, const std::vector<Point>& points) {
    Figures figures;
    for (const Point& p : points) figures.add(p.latitude, p.longitude, p.elevation, p.time);
    // The lambda refers to points, which is fine because finish() uses it only during the call.
    return figures.finish(std::move(name), [&](std::size_t i) {
        return model::Coordinate{points[i].latitude, points[i].longitude};
    });
}

StatsRead ofGpx(std::string_view bytes) {
    // Lean reading: figures are worked out point by point, and full points are never stored.
    TrackReader reader(true);
    if (auto error = parsed(bytes, reader)) return *std::move(error);
    return std::move(reader.figures);
}

model::Json toJson(const TrackStats& s) {
    // Missing figures are written as null, so every key is present in each object.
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
