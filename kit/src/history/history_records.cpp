// SPDX-License-Identifier: GPL-3.0-or-later
#include "history/history_records.h"

#include <chrono>
#include <cmath>
#include <limits>

namespace pathwright::kit {

namespace {

// The history writes a length or coordinate that was not finite as null; it reads as not-a-number
// rather than making the whole list unreadable.
double storedNumber(const Json& value) {
    if (value.is_null()) return std::numeric_limits<double>::quiet_NaN();
    return Codec<double>::decode(value);
}

double storedNumber(const Json& object, const char* key) {
    const auto found = object.find(key);
    // Only a null that is present becomes not-a-number. A missing key goes on to fields::required,
    // so it is not mistaken for a length that was not finite.
    if (found != object.end() && found->is_null()) return storedNumber(*found);
    return fields::required<double>(object, key);
}

std::vector<std::vector<double>> storedLine(const Json& object) {
    const auto found = object.find("line");
    // A missing or wrongly typed line is handed to fields::required, so it is judged by the same
    // code as the other required keys.
    if (found == object.end() || !found->is_array())
        return fields::required<std::vector<std::vector<double>>>(object, "line");
    std::vector<std::vector<double>> line;
    line.reserve(found->size());
    try {
        for (const Json& item : *found) {
            // Looping over a JSON number visits the number itself, so without this check a bare 5
            // would pass as the one-item list [5].
            if (!item.is_array()) throw DecodingError("expected a sequence, found " + item.dump());
            // Items of any length are kept as they came; path() is where those that are not pairs
            // drop out.
            std::vector<double>& pair = line.emplace_back();
            pair.reserve(item.size());
            for (const Json& number : item) pair.push_back(storedNumber(number));
        }
    } catch (const DecodingError& e) {
        // Puts the key in front, giving for example "line: expected a sequence, found 5".
        throw DecodingError(std::string("line: ") + e.what());
    }
    return line;
}

}  // namespace

double HistoryEntry::duration() const {
    const double seconds = std::chrono::duration<double>(end - start).count();
    // Not-a-number needs its own test because comparing it with 0 is false.
    return std::isnan(seconds) || seconds < 0 ? 0 : seconds;
}

std::optional<double> HistoryEntry::kmPerHour() const {
    const double seconds = duration();
    // Also keeps zero out of the division below, since duration() gives 0 for an end before the
    // start.
    if (seconds < 60) return std::nullopt;
    // 1.5 km in 60 seconds gives 1.5 / (60 / 3600) = 90. A length that is not-a-number gives a
    // speed that is not-a-number, not none.
    return lengthKm / (seconds / 3600);
}

std::vector<Coordinate> HistoryEntry::path() const {
    std::vector<Coordinate> coordinates;
    coordinates.reserve(line.size());
    for (const auto& item : line) {
        // Skipped items shift the rest, so an index here may differ from the one in line. A
        // coordinate stored as null comes through as not-a-number.
        if (item.size() == 2) coordinates.push_back({item[0], item[1]});
    }
    return coordinates;
}

Json Codec<HistoryEntry>::encode(const HistoryEntry& e) {
    Json json = Json::object();
    fields::put(json, "id", e.id);
    fields::put(json, "file", e.file);
    fields::put(json, "name", e.name);
    fields::put(json, "start", e.start);
    fields::put(json, "end", e.end);
    fields::put(json, "lengthKm", e.lengthKm);
    fields::put(json, "points", e.points);
    fields::put(json, "source", e.source);
    fields::put(json, "kept", e.kept);
    fields::put(json, "line", e.line);
    fields::put(json, "madeFrom", e.madeFrom);
    return json;
}

HistoryEntry Codec<HistoryEntry>::decode(const Json& value) {
    const Json& o = fields::object(value, "HistoryEntry");
    HistoryEntry e;
    e.id = fields::required<std::string>(o, "id");
    e.file = fields::required<std::string>(o, "file");
    e.name = fields::required<std::string>(o, "name");
    e.start = fields::required<SystemTime>(o, "start");
    e.end = fields::required<SystemTime>(o, "end");
    // An entry whose length became not-a-number is unequal even to its own copy, because the
    // defaulted comparison compares the doubles.
    e.lengthKm = storedNumber(o, "lengthKm");
    e.points = fields::required<std::int64_t>(o, "points");
    e.source = fields::required<std::string>(o, "source");
    e.kept = fields::required<SystemTime>(o, "kept");
    e.line = storedLine(o);
    e.madeFrom = fields::optional<std::vector<std::string>>(o, "madeFrom");
    return e;
}

Json Codec<HistoryGroup>::encode(const HistoryGroup& g) {
    // The list becomes a JSON object because each inner item is a pair that starts with a string.
    return Json{{"id", g.id}, {"name", g.name}, {"members", g.members}};
}

HistoryGroup Codec<HistoryGroup>::decode(const Json& value) {
    const Json& o = fields::object(value, "HistoryGroup");
    return {fields::required<std::string>(o, "id"), fields::required<std::string>(o, "name"),
            fields::required<std::vector<std::string>>(o, "members")};
}

}  // namespace pathwright::kit
