// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "gpx/gpx_error.h"
#include "gpx/gpx_read.h"
#include "model/epoch_seconds.h"
#include "model/json_text.h"
#include "model/track_model.h"

namespace pathwright::core::track_stats {

/// One track point as the figures need it.
struct Point {
    std::optional<double> elevation;  ///< metres; only finite values
    double latitude = 0;
    double longitude = 0;
    std::optional<model::Instant> time;
};

struct Track {
    std::string name;
    std::vector<Point> points;
};

/// The figures of one track; absent where they cannot be worked out.
struct TrackStats {
    std::string name;
    std::uint64_t points = 0;
    std::optional<model::Instant> start;  ///< earliest time of any point
    std::optional<model::Instant> end;    ///< latest time of any point
    std::optional<double> seconds;
    std::optional<double> movingSeconds;
    double km = 0;
    std::optional<double> ascentM;
    std::optional<double> descentM;
    std::optional<double> areaKm2;
};

/// A climb counter with a 3 m hysteresis, fed one height at a time.
class Climb {
  public:
    void add(double height);
    /// (ascent, descent) of the heights given so far.
    std::pair<double, double> totals() const;

  private:
    enum class Direction : std::uint8_t { undecided, rising, falling };
    bool started_ = false;
    double base_ = 0, extreme_ = 0, ascent_ = 0, descent_ = 0;
    Direction direction_ = Direction::undecided;
};

/// The figures of one track worked out point by point as it is read, so that a long track's
/// points need not be held for them; of the points gone by only their positions are asked for
/// again at the end, for the area.
class Figures {
  public:
    void add(double latitude, double longitude, std::optional<double> elevation,
             const std::optional<model::Instant>& time);
    /// The position of the i-th point given.
    using Position = std::function<model::Coordinate(std::size_t)>;
    TrackStats finish(std::string name, const Position& position) const;

  private:
    std::uint64_t points_ = 0, timed_ = 0, heights_ = 0;
    double km_ = 0, moving_ = 0, latitudes_ = 0;
    model::Coordinate first_{}, last_{};
    std::optional<model::Instant> lastTime_, start_, end_;
    Climb climb_;
};

/// The figures of each track of a file as gpx_read::read reads it, in the same pass. A long
/// track's points are counted on a thread of their own, a block at a time, while the read goes
/// on: in the read of a track log they took a fifth of its time.
class FiguresWatcher final : public gpx_read::TrackWatcher {
  public:
    std::vector<TrackStats> figures;  ///< one per track, in file order

    /// `pointsPerBlock`: how many points go to the thread at a time (tests make it small).
    explicit FiguresWatcher(std::size_t pointsPerBlock = 16384);
    ~FiguresWatcher() override;
    FiguresWatcher(const FiguresWatcher&) = delete;
    FiguresWatcher& operator=(const FiguresWatcher&) = delete;

    void point(const model::TrackPoint& point, std::optional<std::string_view> ele) override;
    void trackEnded(const model::Track& track) override;

  private:
    /// A point as the counting needs it, its height still as its text when that is short.
    struct Pending {
        double latitude = 0;
        double longitude = 0;
        std::optional<model::Instant> time;
        std::optional<double> height;  ///< of a long text, read at once
        std::array<char, 30> text{};
        std::uint8_t textSize = 0;
        bool hasText = false;
    };
    struct Worker;

    void count(const std::vector<Pending>& block);
    void hand();

    std::size_t pointsPerBlock_;
    std::vector<Pending> block_;
    std::unique_ptr<Worker> worker_;
    Figures track_;  ///< the worker's alone while it has blocks to count
};

using TracksRead = std::variant<std::vector<Track>, gpx_read::GpxError>;
using StatsRead = std::variant<std::vector<TrackStats>, gpx_read::GpxError>;

/// Every "trk" of a GPX file with its readable points; decoding, XML and not-GPX failures.
TracksRead tracksOfGpx(std::string_view bytes);

/// The figures of one track; never fails.
TrackStats stats(std::string name, const std::vector<Point>& points);

/// The height of a point from its element's text: a finite decimal number only.
std::optional<double> elevation(std::string_view text);

/// The stats of each track in file order, read without holding its points.
StatsRead ofGpx(std::string_view bytes);

/// The answer object of one track: all ten keys, absent figures as null.
model::Json toJson(const TrackStats& stats);

/// Time from a to b in whole milliseconds, as seconds.
double secondsBetween(const model::Instant& a, const model::Instant& b);

/// A climb counter with a 3 m hysteresis: (ascent, descent) over heights in order.
std::pair<double, double> climb(const std::vector<double>& heights);

}  // namespace pathwright::core::track_stats
