// SPDX-License-Identifier: GPL-3.0-or-later
#include <array>

#include "track/track_profile.h"

namespace pathwright::core::track_profile {
namespace {

using model::Field;
using model::Json;
using model::Presence;
using model::Read;
using model::store;

// Writes profiles and graph bands as JSON, and reads profiles back. Writing goes through the
// toJson overloads, with list applying them to vectors and this helper turning an absent number
// into null. Reading goes through one table per record type, which pairs each key with a presence
// rule and a function that converts the value and stores it in its member; model::readRecord works
// through the table. Keys are spelled out on both sides, so a renamed or added field must be
// changed in toJson and in the table together.
Json optional(const std::optional<double>& value) { return value ? Json(*value) : Json(nullptr); }

Json toJson(const Sample& s) {
    return {{"km", s.km},
            {"lat", s.lat},
            {"lon", s.lon},
            {"ele", optional(s.ele)},
            {"kmh", optional(s.kmh)},
            {"time", optional(s.time)},
            {"kmText", s.kmText},
            {"heightText", s.heightText},
            {"speedText", s.speedText}};
}

Json toJson(const Stop& s) { return {{"km", s.km}, {"start", s.start}, {"end", s.end}}; }
Json toJson(const Figure& f) { return {{"label", f.label}, {"value", f.value}, {"unit", f.unit}}; }
Json toJson(const KeyLine& k) { return {{"name", k.name}, {"text", k.text}}; }
Json toJson(const Tick& t) { return {{"value", t.value}, {"label", t.label}}; }
Json toJson(const Empty& e) {
    // The action key is written in every case, with null standing for no button.
    return {{"title", e.title},
            {"text", e.text},
            {"action", e.action ? Json(*e.action) : Json(nullptr)}};
}

template <class T>
Json list(const std::vector<T>& items) {
    // Starting from an array makes an empty vector come out as [] and not as null, which matters
    // because readProfile requires samples and stops.
    Json array = Json::array();
    // The overload is chosen by the item type, so a new kind of item needs only its own toJson.
    for (const T& item : items) array.push_back(toJson(item));
    return array;
}

// The three texts are required although ele, kmh and time are optional, because toJson writes the
// texts in every case, even when the number beside them is null.
Read<Sample> readSample(const Json& value) {
    // The size has to match the number of entries. Too many will not compile, but too few would
    // leave blank entries at the end of the table. The lambdas capture nothing and reach the
    // record only through their second argument.
    static constexpr std::array<Field<Sample>, 9> fields{{
        {"km", Presence::required,
         [](const Json& v, Sample& s) { return store(model::readNumber(v), s.km); }},
        {"lat", Presence::required,
         [](const Json& v, Sample& s) { return store(model::readNumber(v), s.lat); }},
        {"lon", Presence::required,
         [](const Json& v, Sample& s) { return store(model::readNumber(v), s.lon); }},
        {"ele", Presence::optional,
         [](const Json& v, Sample& s) { return store(model::readNumber(v), s.ele); }},
        {"kmh", Presence::optional,
         [](const Json& v, Sample& s) { return store(model::readNumber(v), s.kmh); }},
        {"time", Presence::optional,
         [](const Json& v, Sample& s) { return store(model::readNumber(v), s.time); }},
        {"kmText", Presence::required,
         [](const Json& v, Sample& s) { return store(model::readText(v), s.kmText); }},
        {"heightText", Presence::required,
         [](const Json& v, Sample& s) { return store(model::readText(v), s.heightText); }},
        {"speedText", Presence::required,
         [](const Json& v, Sample& s) { return store(model::readText(v), s.speedText); }},
    }};
    return model::readRecord(value, "Sample", fields);
}

Read<Stop> readStop(const Json& value) {
    // All three numbers are required: toJson writes a stop's distance, start and end as plain
    // numbers, never as null.
    static constexpr std::array<Field<Stop>, 3> fields{{
        {"km", Presence::required,
         [](const Json& v, Stop& s) { return store(model::readNumber(v), s.km); }},
        {"start", Presence::required,
         [](const Json& v, Stop& s) { return store(model::readNumber(v), s.start); }},
        {"end", Presence::required,
         [](const Json& v, Stop& s) { return store(model::readNumber(v), s.end); }},
    }};
    return model::readRecord(value, "Stop", fields);
}

// The nine optional figures, missing or null alike.
template <std::optional<double> Profile::*member>
std::optional<model::Failure> optionalFigure(const Json& v, Profile& p) {
    // The member is a template argument, so each figure gets its own function with the same
    // signature as the lambdas, and the table below can hold its address. A failed conversion or
    // store is handed back as the Failure.
    return store(model::readNumber(v), p.*member);
}

}  // namespace

Json toJson(const Profile& p) {
    // The figures without a value stay in the object as null, so these keys are present in every
    // profile written.
    Json json = {{"name", p.name},
                 {"km", p.km},
                 {"points", p.points},
                 {"samples", list(p.samples)},
                 {"heights", p.heights},
                 {"times", p.times},
                 {"ascentM", optional(p.ascentM)},
                 {"descentM", optional(p.descentM)},
                 {"highestM", optional(p.highestM)},
                 {"lowestM", optional(p.lowestM)},
                 {"averageKmh", optional(p.averageKmh)},
                 {"movingKmh", optional(p.movingKmh)},
                 {"fastestKmh", optional(p.fastestKmh)},
                 {"seconds", optional(p.seconds)},
                 {"stoppedSeconds", optional(p.stoppedSeconds)},
                 {"stops", list(p.stops)},
                 {"approximate", p.approximate}};
    // Written only when true, unlike the other flags; the table in readProfile lists the key as
    // optional to match.
    if (p.noMap) json["noMap"] = true;
    return json;
}

// The set of keys is the same for every band. One that carries an empty state still has its scales
// and lists, with the lists as [] because band returns before filling them; a missing empty or
// note is null.
Json toJson(const Band& b) {
    return {{"title", b.title},         {"figures", list(b.figures)},
            {"key", list(b.key)},       {"empty", b.empty ? toJson(*b.empty) : Json(nullptr)},
            {"xMax", b.xMax},           {"yMin", b.yMin},
            {"yMax", b.yMax},           {"xTicks", list(b.xTicks)},
            {"yTicks", list(b.yTicks)}, {"note", b.note ? Json(*b.note) : Json(nullptr)}};
}

// The counterpart of toJson for Profile. It also accepts a profile without the approximate key,
// although toJson writes that key each time.
Read<Profile> readProfile(const Json& value) {
    // The size counts six leading entries, nine figures and the last three; adding a field means
    // raising it as well.
    static constexpr std::array<Field<Profile>, 18> fields{{
        {"name", Presence::required,
         [](const Json& v, Profile& p) { return store(model::readText(v), p.name); }},
        {"km", Presence::required,
         [](const Json& v, Profile& p) { return store(model::readNumber(v), p.km); }},
        {"points", Presence::required,
         [](const Json& v, Profile& p) { return store(model::readCount(v), p.points); }},
        {"samples", Presence::required,
         [](const Json& v, Profile& p) {
             // Hands readSample to readList, so each sample is checked against its own table. The
             // stops further down go through readStop in the same way.
             return store(model::readList(v, &readSample), p.samples);
         }},
        {"heights", Presence::required,
         [](const Json& v, Profile& p) { return store(model::readFlag(v), p.heights); }},
        {"times", Presence::required,
         [](const Json& v, Profile& p) { return store(model::readFlag(v), p.times); }},
        {"ascentM", Presence::optional, &optionalFigure<&Profile::ascentM>},
        {"descentM", Presence::optional, &optionalFigure<&Profile::descentM>},
        {"highestM", Presence::optional, &optionalFigure<&Profile::highestM>},
        {"lowestM", Presence::optional, &optionalFigure<&Profile::lowestM>},
        {"averageKmh", Presence::optional, &optionalFigure<&Profile::averageKmh>},
        {"movingKmh", Presence::optional, &optionalFigure<&Profile::movingKmh>},
        {"fastestKmh", Presence::optional, &optionalFigure<&Profile::fastestKmh>},
        {"seconds", Presence::optional, &optionalFigure<&Profile::seconds>},
        {"stoppedSeconds", Presence::optional, &optionalFigure<&Profile::stoppedSeconds>},
        {"stops", Presence::required,
         [](const Json& v, Profile& p) { return store(model::readList(v, &readStop), p.stops); }},
        {"approximate", Presence::optional,
         [](const Json& v, Profile& p) { return store(model::readFlag(v), p.approximate); }},
        {"noMap", Presence::optional,
         [](const Json& v, Profile& p) { return store(model::readFlag(v), p.noMap); }},
    }};
    return model::readRecord(value, "Profile", fields);
}

}  // namespace pathwright::core::track_profile
