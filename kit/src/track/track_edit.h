// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "bridge/bridge.h"
#include "bridge/codec.h"
#include "gpx/track_model.h"

namespace pathwright::kit {

/// Trim, split and join of history tracks through the core's track.* commands.
namespace TrackEdit {

using Bytes = std::vector<std::uint8_t>;

struct Point {
    double lat = 0;
    double lon = 0;
    double km = 0;
    std::optional<double> time;  ///< seconds since 1970 UTC
    Coordinate coordinate() const { return {lat, lon}; }
    friend bool operator==(const Point&, const Point&) = default;
};

struct Track {
    std::string name;
    std::vector<Point> points;
    double km = 0;
    friend bool operator==(const Track&, const Track&) = default;
};

struct Row {
    std::string tag, title, text, km;
    bool cut = false;
    friend bool operator==(const Row&, const Row&) = default;
};

struct Tag {
    std::string title, text;
    double lat = 0;
    double lon = 0;
    Coordinate coordinate() const { return {lat, lon}; }
    friend bool operator==(const Tag&, const Tag&) = default;
};

struct Figure {
    std::string value, unit;
    friend bool operator==(const Figure&, const Figure&) = default;
};

struct Words {
    std::string band, bandRight;
    std::vector<Row> rows;
    std::vector<std::string> breaks;
    std::vector<Figure> figures;
    std::string strip, stripText;
    std::vector<Tag> tags;
    std::string cardTitle;
    std::vector<Figure> cardFigures;
    std::string cardText, button, beside;
    std::optional<std::vector<std::string>> problem;
    std::optional<std::vector<std::int64_t>> order;
    friend bool operator==(const Words&, const Words&) = default;
};

/// One track open in the core; the object owns it and closes it when it goes. It moves but is
/// not copied.
class OpenTrack {
  public:
    OpenTrack(OpenTrack&& other) noexcept;
    OpenTrack& operator=(OpenTrack&& other) noexcept;
    OpenTrack(const OpenTrack&) = delete;
    OpenTrack& operator=(const OpenTrack&) = delete;
    ~OpenTrack();

    /// The track as the core read it.
    const Track& track() const { return track_; }

  private:
    friend CoreResult<OpenTrack> open(std::span<const std::uint8_t> gpx);
    friend struct Handles;
    OpenTrack(std::uint64_t handle, Track track) : handle_(handle), track_(std::move(track)) {}

    std::uint64_t handle_ = 0;  ///< 0 once moved from
    Track track_;
};

/// Each failure below is logged and answered with the core's text.
CoreResult<OpenTrack> open(std::span<const std::uint8_t> gpx);
CoreResult<Words> trimWords(const OpenTrack& track, std::int64_t first, std::int64_t last);
CoreResult<Words> splitWords(const OpenTrack& track, std::int64_t at,
                             const std::vector<std::string>& names);
CoreResult<Words> joinWords(const std::vector<const OpenTrack*>& tracks,
                            const std::vector<std::string>& titles,
                            const std::vector<std::string>& notes);
CoreResult<Bytes> trim(const OpenTrack& track, std::int64_t first, std::int64_t last,
                       const std::string& name);
CoreResult<std::vector<Bytes>> split(const OpenTrack& track, std::int64_t at,
                                     const std::vector<std::string>& names);
CoreResult<Bytes> join(const std::vector<const OpenTrack*>& tracks, const std::string& name);
/// The name of a made track; `what` unchanged when the core fails (logged).
std::string defaultName(const std::optional<std::string>& base, const std::string& what);

/// Standard base64 with padding and nothing else; none otherwise.
std::optional<Bytes> fromBase64(const std::string& text);

}  // namespace TrackEdit

template <>
struct Codec<TrackEdit::Point> {
    static Json encode(const TrackEdit::Point& p);
    static TrackEdit::Point decode(const Json& value);
};
template <>
struct Codec<TrackEdit::Track> {
    static Json encode(const TrackEdit::Track& t);
    static TrackEdit::Track decode(const Json& value);
};
template <>
struct Codec<TrackEdit::Row> {
    static Json encode(const TrackEdit::Row& r);
    static TrackEdit::Row decode(const Json& value);
};
template <>
struct Codec<TrackEdit::Tag> {
    static Json encode(const TrackEdit::Tag& t);
    static TrackEdit::Tag decode(const Json& value);
};
template <>
struct Codec<TrackEdit::Figure> {
    static Json encode(const TrackEdit::Figure& f);
    static TrackEdit::Figure decode(const Json& value);
};
template <>
struct Codec<TrackEdit::Words> {
    static Json encode(const TrackEdit::Words& w);
    static TrackEdit::Words decode(const Json& value);
};

}  // namespace pathwright::kit
