// SPDX-License-Identifier: GPL-3.0-or-later
#include "track/track_graph.h"

#include "bridge/bridge.h"
#include "bridge/logged_call.h"

namespace pathwright::kit {

namespace TrackGraph {

// Asks the core for height and speed profiles and for the finished graph band, and translates the
// records between C++ and JSON. The profiles that come back from one call are sent out again by
// band(), so what a codec decodes it must also be able to encode under the same field names. The
// calls differ in how they fail: profiles() hands the error to its caller, noMap() answers with no
// value, and band() puts a fixed band in its place, so its caller has something to show in either
// case.
CoreResult<std::vector<Profile>> profiles(std::span<const std::uint8_t> gpx) {
    return Bridge::tryCall<std::vector<Profile>>("track.profiles", {}, gpx);
}

std::optional<Profile> noMap(const std::vector<Coordinate>& line, const std::string& name) {
    Json pairs = Json::array();
    // Each point goes out as a bare pair with the latitude first, so { 47.5, 8.25 } becomes [47.5,
    // 8.25]. The order is the one thing that tells the two numbers apart. An empty line is sent as
    // an empty list rather than held back here.
    for (const Coordinate& c : line)
        pairs.push_back(Json::array({Codec<double>::encode(c.lat), Codec<double>::encode(c.lon)}));
    return loggedCall<Profile>("track.noMapProfile",
                               {{"name", Bridge::value(name)}, {"line", pairs}});
}

Band band(const std::vector<Profile>& profiles, const std::vector<std::string>& names, bool speed) {
    // Whole profiles travel with each call, samples and stops included, so the cost grows with the
    // length of the tracks. The speed flag goes along because the core prepares the axes and texts
    // for one mode at a time.
    auto answer = loggedCall<Band>("track.band", {{"profiles", Bridge::value(profiles)},
                                                  {"names", Bridge::value(names)},
                                                  {"speed", Bridge::value(speed)}});
    // The optional is owned here, so its band can be moved out instead of copying its lists.
    return answer ? std::move(*answer) : fallbackBand();
}

Band fallbackBand() {
    Band out;
    out.title = "GRAPH";
    // Setting the empty part marks the band as having a message instead of a curve; the missing
    // last value means no action is offered. The axis limits keep the struct's defaults, x up to 1
    // and y from 0 to 1, so their span is not zero even in this band.
    out.empty = Empty{"THE GRAPH COULD NOT BE DRAWN", "The log says why.", std::nullopt};
    return out;
}

}  // namespace TrackGraph

using namespace TrackGraph;

// The directive above lets this and the following codecs use the bare record names from
// TrackGraph. The three texts are carried beside the numbers, so a decoded sample keeps its
// wording and nothing here formats it again.
Json Codec<Sample>::encode(const Sample& s) {
    Json o = Json::object();
    fields::put(o, "km", s.km);
    fields::put(o, "lat", s.lat);
    fields::put(o, "lon", s.lon);
    fields::put(o, "ele", s.ele);
    fields::put(o, "kmh", s.kmh);
    fields::put(o, "time", s.time);
    fields::put(o, "kmText", s.kmText);
    fields::put(o, "heightText", s.heightText);
    fields::put(o, "speedText", s.speedText);
    return o;
}

Sample Codec<Sample>::decode(const Json& value) {
    const Json& o = fields::object(value, "Sample");
    // Position decides which member gets which value. Height, speed and time may be absent, while
    // their texts are required, so a sample without a height still needs a heightText.
    return {fields::required<double>(o, "km"),
            fields::required<double>(o, "lat"),
            fields::required<double>(o, "lon"),
            fields::optional<double>(o, "ele"),
            fields::optional<double>(o, "kmh"),
            fields::optional<double>(o, "time"),
            fields::required<std::string>(o, "kmText"),
            fields::required<std::string>(o, "heightText"),
            fields::required<std::string>(o, "speedText")};
}

Json Codec<Stop>::encode(const Stop& s) {
    // A braced list whose entries are pairs starting with a string becomes a JSON object, not a
    // list of lists. This short form suits records without optional members.
    return {{"km", Codec<double>::encode(s.km)},
            {"start", Codec<double>::encode(s.start)},
            {"end", Codec<double>::encode(s.end)}};
}

Stop Codec<Stop>::decode(const Json& value) {
    const Json& o = fields::object(value, "Stop");
    return {fields::required<double>(o, "km"), fields::required<double>(o, "start"),
            fields::required<double>(o, "end")};
}

Json Codec<Profile>::encode(const Profile& p) {
    Json o = Json::object();
    fields::put(o, "name", p.name);
    fields::put(o, "km", p.km);
    fields::put(o, "points", p.points);
    fields::put(o, "samples", p.samples);
    fields::put(o, "heights", p.heights);
    fields::put(o, "times", p.times);
    fields::put(o, "ascentM", p.ascentM);
    fields::put(o, "descentM", p.descentM);
    fields::put(o, "highestM", p.highestM);
    fields::put(o, "lowestM", p.lowestM);
    fields::put(o, "averageKmh", p.averageKmh);
    fields::put(o, "movingKmh", p.movingKmh);
    fields::put(o, "fastestKmh", p.fastestKmh);
    fields::put(o, "seconds", p.seconds);
    fields::put(o, "stoppedSeconds", p.stoppedSeconds);
    fields::put(o, "stops", p.stops);
    fields::put(o, "approximate", p.approximate);
    fields::put(o, "noMap", p.noMap);
    return o;
}

Profile Codec<Profile>::decode(const Json& value) {
    const Json& o = fields::object(value, "Profile");
    // The order must follow the declaration of Profile. Nine optional doubles stand in a row from
    // ascentM to stoppedSeconds, so swapping two of them here or in the struct would still compile
    // and quietly exchange their values. A new member needs its place in this list as well as a
    // line in encode.
    return {fields::required<std::string>(o, "name"),
            fields::required<double>(o, "km"),
            fields::required<std::int64_t>(o, "points"),
            fields::required<std::vector<Sample>>(o, "samples"),
            fields::required<bool>(o, "heights"),
            fields::required<bool>(o, "times"),
            fields::optional<double>(o, "ascentM"),
            fields::optional<double>(o, "descentM"),
            fields::optional<double>(o, "highestM"),
            fields::optional<double>(o, "lowestM"),
            fields::optional<double>(o, "averageKmh"),
            fields::optional<double>(o, "movingKmh"),
            fields::optional<double>(o, "fastestKmh"),
            fields::optional<double>(o, "seconds"),
            fields::optional<double>(o, "stoppedSeconds"),
            fields::required<std::vector<Stop>>(o, "stops"),
            fields::optional<bool>(o, "approximate"),
            fields::optional<bool>(o, "noMap")};
}

Json Codec<Figure>::encode(const Figure& f) {
    return {{"label", f.label}, {"value", f.value}, {"unit", f.unit}};
}

Figure Codec<Figure>::decode(const Json& value) {
    const Json& o = fields::object(value, "Figure");
    // All three members are strings, so the compiler cannot notice a changed order.
    return {fields::required<std::string>(o, "label"), fields::required<std::string>(o, "value"),
            fields::required<std::string>(o, "unit")};
}

Json Codec<KeyLine>::encode(const KeyLine& k) { return {{"name", k.name}, {"text", k.text}}; }

KeyLine Codec<KeyLine>::decode(const Json& value) {
    const Json& o = fields::object(value, "KeyLine");
    return {fields::required<std::string>(o, "name"), fields::required<std::string>(o, "text")};
}

Json Codec<Empty>::encode(const Empty& e) {
    // The two required texts fit the braced form; the optional action is added afterwards through
    // the helper that accepts an optional.
    Json o = {{"title", e.title}, {"text", e.text}};
    fields::put(o, "action", e.action);
    return o;
}

Empty Codec<Empty>::decode(const Json& value) {
    const Json& o = fields::object(value, "Empty");
    return {fields::required<std::string>(o, "title"), fields::required<std::string>(o, "text"),
            fields::optional<std::string>(o, "action")};
}

Json Codec<Tick>::encode(const Tick& t) {
    return {{"value", Codec<double>::encode(t.value)}, {"label", t.label}};
}

Tick Codec<Tick>::decode(const Json& value) {
    const Json& o = fields::object(value, "Tick");
    return {fields::required<double>(o, "value"), fields::required<std::string>(o, "label")};
}

Json Codec<Band>::encode(const Band& b) {
    Json o = Json::object();
    fields::put(o, "title", b.title);
    fields::put(o, "figures", b.figures);
    fields::put(o, "key", b.key);
    fields::put(o, "empty", b.empty);
    fields::put(o, "xMax", b.xMax);
    fields::put(o, "yMin", b.yMin);
    fields::put(o, "yMax", b.yMax);
    fields::put(o, "xTicks", b.xTicks);
    fields::put(o, "yTicks", b.yTicks);
    fields::put(o, "note", b.note);
    return o;
}

Band Codec<Band>::decode(const Json& value) {
    const Json& o = fields::object(value, "Band");
    // Every member gets a value from this list, so the defaults declared in Band, such as xMax =
    // 1, play no part in a decoded band. Nested figures, key lines, the empty message and ticks go
    // through their own codecs.
    return {fields::required<std::string>(o, "title"),
            fields::required<std::vector<Figure>>(o, "figures"),
            fields::required<std::vector<KeyLine>>(o, "key"),
            fields::optional<Empty>(o, "empty"),
            fields::required<double>(o, "xMax"),
            fields::required<double>(o, "yMin"),
            fields::required<double>(o, "yMax"),
            fields::required<std::vector<Tick>>(o, "xTicks"),
            fields::required<std::vector<Tick>>(o, "yTicks"),
            fields::optional<std::string>(o, "note")};
}

}  // namespace pathwright::kit
