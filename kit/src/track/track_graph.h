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

/// The height and speed graph under the map: the core's profile records and three calls.
namespace pathwright::kit::TrackGraph {

struct Sample {
    double km = 0;
    double lat = 0;
    double lon = 0;
    std::optional<double> ele;
    std::optional<double> kmh;
    std::optional<double> time;
    std::string kmText;
    std::string heightText;
    std::string speedText;

    Coordinate coordinate() const { return {lat, lon}; }
    /// kmh in speed mode, ele otherwise; either may be absent.
    std::optional<double> value(bool speed) const { return speed ? kmh : ele; }
    const std::string& text(bool speed) const { return speed ? speedText : heightText; }
    friend bool operator==(const Sample&, const Sample&) = default;
};

struct Stop {
    double km = 0;
    double start = 0;
    double end = 0;
    friend bool operator==(const Stop&, const Stop&) = default;
};

struct Profile {
    std::string name;
    double km = 0;
    std::int64_t points = 0;
    std::vector<Sample> samples;
    bool heights = false;
    bool times = false;
    std::optional<double> ascentM;
    std::optional<double> descentM;
    std::optional<double> highestM;
    std::optional<double> lowestM;
    std::optional<double> averageKmh;
    std::optional<double> movingKmh;
    std::optional<double> fastestKmh;
    std::optional<double> seconds;
    std::optional<double> stoppedSeconds;
    std::vector<Stop> stops;
    std::optional<bool> approximate;
    std::optional<bool> noMap;

    /// Whether the profile has a curve in that mode.
    bool draws(bool speed) const { return speed ? times : heights; }
    friend bool operator==(const Profile&, const Profile&) = default;
};

struct Figure {
    std::string label;
    std::string value;
    std::string unit;
    friend bool operator==(const Figure&, const Figure&) = default;
};

struct KeyLine {
    std::string name;
    std::string text;
    friend bool operator==(const KeyLine&, const KeyLine&) = default;
};

struct Empty {
    std::string title;
    std::string text;
    std::optional<std::string> action;
    friend bool operator==(const Empty&, const Empty&) = default;
};

struct Tick {
    double value = 0;
    std::string label;
    friend bool operator==(const Tick&, const Tick&) = default;
};

struct Band {
    std::string title;
    std::vector<Figure> figures;
    std::vector<KeyLine> key;
    std::optional<Empty> empty;
    double xMax = 1;
    double yMin = 0;
    double yMax = 1;
    std::vector<Tick> xTicks;
    std::vector<Tick> yTicks;
    std::optional<std::string> note;
    friend bool operator==(const Band&, const Band&) = default;
};

/// The profiles of the tracks of one GPX file; the core's error (logged) when there are none.
CoreResult<std::vector<Profile>> profiles(std::span<const std::uint8_t> gpx);

/// The profile of a planned line no map gives heights for; none when the call fails (logged).
std::optional<Profile> noMap(const std::vector<Coordinate>& line, const std::string& name);

/// What the graph shows for these profiles; a fixed band saying so when the call fails.
Band band(const std::vector<Profile>& profiles, const std::vector<std::string>& names, bool speed);

/// The band shown when the core could not make one.
Band fallbackBand();

}  // namespace pathwright::kit::TrackGraph

namespace pathwright::kit {

template <>
struct Codec<TrackGraph::Sample> {
    static Json encode(const TrackGraph::Sample& value);
    static TrackGraph::Sample decode(const Json& value);
};
template <>
struct Codec<TrackGraph::Stop> {
    static Json encode(const TrackGraph::Stop& value);
    static TrackGraph::Stop decode(const Json& value);
};
template <>
struct Codec<TrackGraph::Profile> {
    static Json encode(const TrackGraph::Profile& value);
    static TrackGraph::Profile decode(const Json& value);
};
template <>
struct Codec<TrackGraph::Figure> {
    static Json encode(const TrackGraph::Figure& value);
    static TrackGraph::Figure decode(const Json& value);
};
template <>
struct Codec<TrackGraph::KeyLine> {
    static Json encode(const TrackGraph::KeyLine& value);
    static TrackGraph::KeyLine decode(const Json& value);
};
template <>
struct Codec<TrackGraph::Empty> {
    static Json encode(const TrackGraph::Empty& value);
    static TrackGraph::Empty decode(const Json& value);
};
template <>
struct Codec<TrackGraph::Tick> {
    static Json encode(const TrackGraph::Tick& value);
    static TrackGraph::Tick decode(const Json& value);
};
template <>
struct Codec<TrackGraph::Band> {
    static Json encode(const TrackGraph::Band& value);
    static TrackGraph::Band decode(const Json& value);
};

}  // namespace pathwright::kit
