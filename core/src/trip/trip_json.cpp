// SPDX-License-Identifier: GPL-3.0-or-later
#include "trip/trip_json.h"

#include <cmath>

#include "model/any_number.h"
#include "model/json_packed.h"
#include "trip/calendar.h"

namespace pathwright::core::trip {
namespace {

using model::Failure;
using model::Field;
using model::Presence;
using model::store;

// Reads trips, stops and legs from JSON and writes them, and the worked out days, back to it.
// Reading is driven by tables: each row ties a key and its presence rule to a function that stores
// the value, and model::readRecord is handed the table of the record. The trip table reads its
// lists through readStop and readLeg, which use tables of their own. Failures travel back as
// return values. Writing builds Json values, except that lines of points are printed straight to
// text, so both ways of writing a number must agree.
Read<double> number(const Json& value) { return model::any_number::deserialize(value); }

// The first bad item fails the whole list. The length is not checked: an end position of three
// numbers is read without failure, but such a leg joins no stops.
Read<std::vector<double>> numbers(const Json& value) {
    if (!value.is_array()) return model::invalidType(value, "a sequence");
    std::vector<double> list;
    list.reserve(value.size());
    for (const Json& item : value) {
        const Read<double> read = number(item);
        if (!read) return read.failure();
        list.push_back(*read);
    }
    return list;
}

std::optional<Failure> readLine(const Json& value, NumberLists& into) {
    // The packed form yields its pairs directly; other input goes through the slower walk below.
    // Either way the line is built aside and moved into place at the end, so a failed read leaves
    // `into` as it was.
    if (const auto pairs = model::packedPairs(value)) {
        NumberLists line;
        line.reserve(pairs->size(), pairs->size() * 2);
        for (const auto& [lat, lon] : *pairs) line.pushPair(lat, lon);
        into = std::move(line);
        return std::nullopt;
    }
    if (!value.is_array()) return model::invalidType(value, "a sequence");
    NumberLists line;
    line.reserve(value.size(), value.size() * 2);
    std::vector<double> entry;
    for (const Json& item : value) {
        if (!item.is_array()) return model::invalidType(item, "a sequence");
        // One buffer serves all entries, so it has to be emptied before each.
        entry.clear();
        for (const Json& n : item) {
            const Read<double> read = number(n);
            if (!read) return read.failure();
            entry.push_back(*read);
        }
        // Entries of other lengths than two are kept as they came; days() passes over them when it
        // draws the line.
        line.push(entry);
    }
    into = std::move(line);
    return std::nullopt;
}

Read<model::Instant> moment(const Json& value) {
    const Read<std::string> text = model::readText(value);
    if (!text) return text.failure();
    // A value that is not text fails in readText already; text that is no moment fails below, as a
    // wrong value rather than a wrong type.
    if (const auto at = readMoment(*text)) return *at;
    return model::invalidValue(value, "an RFC 3339 date and time");
}

// Positions go through number and minutes through readWholeNumber, so 45.0 will do for "lat" while
// 30.0 is refused for "stayMinutes". A new field needs a row here, a larger array size and a line
// in toJson.
const std::array<Field<TripStop>, 8> stopFields{{
    {"id", Presence::required,
     [](const Json& v, TripStop& s) { return store(model::readText(v), s.id); }},
    {"name", Presence::required,
     [](const Json& v, TripStop& s) { return store(model::readText(v), s.name); }},
    {"lat", Presence::required, [](const Json& v, TripStop& s) { return store(number(v), s.lat); }},
    {"lon", Presence::required, [](const Json& v, TripStop& s) { return store(number(v), s.lon); }},
    {"through", Presence::defaulted,
     [](const Json& v, TripStop& s) { return store(model::readFlag(v), s.through); }},
    {"stayMinutes", Presence::defaulted,
     [](const Json& v, TripStop& s) { return store(model::readWholeNumber(v), s.stayMinutes); }},
    {"night", Presence::defaulted,
     [](const Json& v, TripStop& s) { return store(model::readFlag(v), s.night); }},
    {"leaveAt", Presence::optional,
     [](const Json& v, TripStop& s) { return store(model::readWholeNumber(v), s.leaveAt); }},
}};

// The order of the rows matters: summaryFields picks them by position and puts "lineKey" in place
// of row 6, the line. It also copies them at start-up, so this table must stay defined above it.
// The "line" row needs no store, as readLine fills its target itself.
const std::array<Field<TripLeg>, 9> legFields{{
    {"from", Presence::required,
     [](const Json& v, TripLeg& l) { return store(model::readText(v), l.from); }},
    {"to", Presence::required,
     [](const Json& v, TripLeg& l) { return store(model::readText(v), l.to); }},
    {"fromAt", Presence::required,
     [](const Json& v, TripLeg& l) { return store(numbers(v), l.fromAt); }},
    {"toAt", Presence::required,
     [](const Json& v, TripLeg& l) { return store(numbers(v), l.toAt); }},
    {"metres", Presence::required,
     [](const Json& v, TripLeg& l) { return store(number(v), l.metres); }},
    {"seconds", Presence::optional,
     [](const Json& v, TripLeg& l) { return store(number(v), l.seconds); }},
    {"line", Presence::required, [](const Json& v, TripLeg& l) { return readLine(v, l.line); }},
    {"map", Presence::optional,
     [](const Json& v, TripLeg& l) { return store(model::readText(v), l.map); }},
    {"route", Presence::defaulted,
     [](const Json& v, TripLeg& l) { return store(readRouteChoice(v), l.route); }},
}};

// A leg sent without its line: every field of a leg but the line, which the caller keeps and
// names by its key.
const std::array<Field<TripLeg>, 9> summaryFields{{
    legFields[0],
    legFields[1],
    legFields[2],
    legFields[3],
    legFields[4],
    legFields[5],
    {"lineKey", Presence::required,
     [](const Json& v, TripLeg& l) { return store(model::readText(v), l.lineKey); }},
    legFields[7],
    legFields[8],
}};

// Uses the record name of a full leg. The table has no "line" row, so the leg's line is not filled
// here.
Read<TripLeg> readSummary(const Json& value) {
    return model::readRecord(value, "TripLeg", summaryFields);
}

// "legs" must stay at position 5, counted from 0, where readTripWithoutLines swaps in its own
// reader.
const std::array<Field<Trip>, 8> tripFields{{
    {"id", Presence::required,
     [](const Json& v, Trip& t) { return store(model::readText(v), t.id); }},
    {"name", Presence::required,
     [](const Json& v, Trip& t) { return store(model::readText(v), t.name); }},
    {"firstDay", Presence::optional,
     [](const Json& v, Trip& t) { return store(model::readText(v), t.firstDay); }},
    {"leaveAt", Presence::required,
     [](const Json& v, Trip& t) { return store(model::readWholeNumber(v), t.leaveAt); }},
    {"stops", Presence::defaulted,
     [](const Json& v, Trip& t) { return store(model::readList(v, &readStop), t.stops); }},
    {"legs", Presence::defaulted,
     [](const Json& v, Trip& t) { return store(model::readList(v, &readLeg), t.legs); }},
    {"changed", Presence::required,
     [](const Json& v, Trip& t) { return store(moment(v), t.changed); }},
    {"route", Presence::defaulted,
     [](const Json& v, Trip& t) { return store(readRouteChoice(v), t.route); }},
}};

Json numberJson(double value) { return model::any_number::serialize(value); }

Json numbersJson(std::span<const double> list) {
    Json array = Json::array();
    for (const double n : list) array.push_back(numberJson(n));
    return array;
}

// Numbers as numberJson writes them, straight into text.
void appendTripNumber(double value, std::string& out) {
    // JSON has no number for NaN or the infinities, so they are written as quoted words. A change
    // here must be matched in what numberJson gives, or a line would spell its numbers unlike the
    // rest of the leg.
    if (std::isnan(value)) {
        out.append("\"nan\"");
    } else if (std::isinf(value)) {
        out.append(value > 0 ? "\"inf\"" : "\"-inf\"");
    } else {
        model::appendJsonNumber(value, out);
    }
}

// A line of many points is printed at once rather than built as a tree of small arrays first;
// the bytes are those printJson gives for the tree.
Json printedLine(const NumberLists& line) {
    std::string text;
    // A guess of 24 bytes a point plus the outer brackets, so 10 points reserve 242 bytes; longer
    // text still fits, as the string grows.
    text.reserve(line.size() * 24 + 2);
    text.push_back('[');
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (i > 0) text.push_back(',');
        text.push_back('[');
        const auto entry = line[i];
        for (std::size_t k = 0; k < entry.size(); ++k) {
            // The comma goes before each number but the first, so an empty entry prints as [] and
            // keeps its place in the line.
            if (k > 0) text.push_back(',');
            appendTripNumber(entry[k], text);
        }
        text.push_back(']');
    }
    text.push_back(']');
    return model::preprinted(text);
}

// The same layout for the points of a day, where an entry is latitude, then longitude.
Json printedLine(std::span<const model::Coordinate> points) {
    std::string text;
    text.reserve(points.size() * 24 + 2);
    text.push_back('[');
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (i > 0) text.push_back(',');
        text.push_back('[');
        appendTripNumber(points[i].lat, text);
        text.push_back(',');
        appendTripNumber(points[i].lon, text);
        text.push_back(']');
    }
    text.push_back(']');
    return model::preprinted(text);
}

Json optionalMinutes(const std::optional<std::int64_t>& minutes) {
    // A missing time becomes null rather than being left out, so a visit keeps its shape: the
    // first of a day has no arrival, the last no leaving time.
    return minutes ? Json(*minutes) : Json(nullptr);
}

}  // namespace

Read<RouteChoice> readRouteChoice(const Json& value) {
    // Has to come before get_ref, which may be used only on a value that holds text.
    if (!value.is_string()) return model::invalidType(value, "a string");
    const auto& text = value.get_ref<const std::string&>();
    // The match is exact, so "Faster" is refused as an unknown word.
    if (text == "faster") return RouteChoice::faster;
    if (text == "shorter") return RouteChoice::shorter;
    return model::unknownVariant(text, {"faster", "shorter"});
}

Read<TripStop> readStop(const Json& value) {
    return model::readRecord(value, "TripStop", stopFields);
}
Read<TripLeg> readLeg(const Json& value) { return model::readRecord(value, "TripLeg", legFields); }
Read<Trip> readTrip(const Json& value) { return model::readRecord(value, "Trip", tripFields); }
Read<Trip> readTripWithoutLines(const Json& value) {
    // Built once, on the first call, as a copy of the trip table with one row changed. New trip
    // fields are thus picked up here by themselves.
    static const std::array<Field<Trip>, 8> fields = [] {
        auto out = tripFields;
        out[5] = {"legs", Presence::defaulted, [](const Json& v, Trip& t) {
                      return store(model::readList(v, &readSummary), t.legs);
                  }};
        return out;
    }();
    return model::readRecord(value, "Trip", fields);
}

// The words must stay those readRouteChoice accepts.
Json toJson(RouteChoice choice) { return choice == RouteChoice::shorter ? "shorter" : "faster"; }

Json toJson(const TripStop& stop) {
    Json object{{"id", stop.id},
                {"name", stop.name},
                {"lat", numberJson(stop.lat)},
                {"lon", numberJson(stop.lon)},
                {"through", stop.through},
                {"stayMinutes", stop.stayMinutes},
                {"night", stop.night}};
    // Left out rather than written as null; the reader treats the key as optional.
    if (stop.leaveAt) object["leaveAt"] = *stop.leaveAt;
    return object;
}

// lineKey is not written, so a leg read by readTripWithoutLines does not get its key back from
// this text.
Json toJson(const TripLeg& leg) {
    Json object{{"from", leg.from},
                {"to", leg.to},
                {"fromAt", numbersJson(leg.fromAt)},
                {"toAt", numbersJson(leg.toAt)},
                {"metres", numberJson(leg.metres)},
                {"line", printedLine(leg.line)}};
    if (leg.seconds) object["seconds"] = numberJson(*leg.seconds);
    if (leg.map) object["map"] = *leg.map;
    // Leaving the key out for the faster choice works only as long as a missing "route" reads back
    // as faster.
    if (leg.route != RouteChoice::faster) object["route"] = toJson(leg.route);
    return object;
}

Json toJson(const Trip& trip) {
    Json stops = Json::array();
    for (const TripStop& stop : trip.stops) stops.push_back(toJson(stop));
    Json legs = Json::array();
    for (const TripLeg& leg : trip.legs) legs.push_back(toJson(leg));
    Json object{
        {"id", trip.id},           {"name", trip.name},
        {"leaveAt", trip.leaveAt}, {"stops", std::move(stops)},
        {"legs", std::move(legs)}, {"changed", model::epoch_seconds::utcText(trip.changed)}};
    if (trip.firstDay) object["firstDay"] = *trip.firstDay;
    if (trip.route != RouteChoice::faster) object["route"] = toJson(trip.route);
    return object;
}

// Each visit carries its whole stop, so a night stop appears in full in both days it joins. The
// date is passed in, as a day knows its number but not the calendar.
Json toJson(const TripDay& day, const std::optional<std::string>& date) {
    Json visits = Json::array();
    for (const Visit& visit : day.visits) {
        visits.push_back({{"stop", toJson(visit.stop)},
                          {"arrive", optionalMinutes(visit.arrive)},
                          {"leave", optionalMinutes(visit.leave)}});
    }
    return Json{
        {"number", day.number},
        {"visits", std::move(visits)},
        {"metres", numberJson(day.metres)},
        {"drivingSeconds", day.drivingSeconds ? numberJson(*day.drivingSeconds) : Json(nullptr)},
        {"line", printedLine(day.line)},
        {"alongRoads", day.alongRoads},
        {"complete", day.complete},
        {"date", date ? Json(*date) : Json(nullptr)}};
}

Json indexedJson(const TripDay& day, const std::optional<std::string>& date) {
    Json visits = Json::array();
    // days() fills both lists in step; the double bound keeps a day built otherwise from being
    // read past the shorter one.
    for (std::size_t i = 0; i < day.visits.size() && i < day.visitStops.size(); ++i) {
        const Visit& visit = day.visits[i];
        // Stop 2 reached at 480 and left at 510 becomes [2,480,510]; a day's last stop, 3, reached
        // at 600 becomes [3,600,null].
        visits.push_back(Json::array(
            {day.visitStops[i], optionalMinutes(visit.arrive), optionalMinutes(visit.leave)}));
    }
    return Json{
        {"number", day.number},
        {"visits", std::move(visits)},
        {"metres", numberJson(day.metres)},
        {"drivingSeconds", day.drivingSeconds ? numberJson(*day.drivingSeconds) : Json(nullptr)},
        {"alongRoads", day.alongRoads},
        {"complete", day.complete},
        {"date", date ? Json(*date) : Json(nullptr)}};
}

std::string tripText(const Trip& trip) { return model::printJson(toJson(trip)); }

}  // namespace pathwright::core::trip
