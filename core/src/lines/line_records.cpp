// SPDX-License-Identifier: GPL-3.0-or-later
#include "lines/line_records.h"

#include <optional>

#include "gpx/gpx_write.h"
#include "text/unicode.h"
#include "text/utf8.h"

namespace pathwright::core::lines {

namespace {

using model::Json;

// Joins the entries with commas and no spaces, and an empty list prints as "[]". Each entry is
// printed as the Json it holds, whatever its shape, so an entry that is no coordinate pair
// survives reading a record and printing it again.
std::string pointsText(const std::vector<Json>& points) {
    std::string out = "[";
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (i > 0) out += ',';
        model::printJson(points[i], out);
    }
    out += ']';
    return out;
}

// The first step of both record readers. The string alternative means failure, so a caller must
// test for it before taking the Json, which is then sure to be an object.
std::variant<Json, std::string> parseObject(std::string_view text) {
    // Checked before parsing, so that bad bytes are reported as such and not as a syntax error.
    // The text is made a std::string to pick the error alternative, since a bare literal could
    // convert to Json as well.
    if (text::utf8::firstFault(text)) return std::string("the file is not UTF-8 text");
    auto parsed = model::parseJson(text);
    if (auto* syntax = std::get_if<model::JsonSyntaxError>(&parsed)) return syntax->text();
    Json value = std::get<Json>(std::move(parsed));
    if (!value.is_object()) return "invalid type: " + model::describe(value) + ", expected a map";
    return value;
}

// Here and in readArray and readNamed an empty optional means success and a value is the reason
// for failure. `into` is set only after the type is checked, so a failure leaves it as it was.
std::optional<std::string> readName(const Json& record, std::string& into) {
    const auto found = record.find("name");
    if (found == record.end()) return "missing field `name`";
    if (!found->is_string())
        return "name: invalid type: " + model::describe(*found) + ", expected a string";
    into = found->get<std::string>();
    return std::nullopt;
}

// A list under `key`; missing or null is empty unless required.
std::optional<std::string> readArray(const Json& record, std::string_view key, bool required,
                                     std::vector<Json>& into) {
    const auto found = record.find(key);
    // Null is treated like a missing key even for a required list: "points":null is reported as a
    // missing field, while "names":null is accepted and leaves `into` untouched, so callers pass
    // an empty list.
    if (found == record.end() || found->is_null()) {
        if (required) return "missing field `" + std::string(key) + "`";
        return std::nullopt;
    }
    if (!found->is_array())
        return std::string(key) + ": invalid type: " + model::describe(*found) +
               ", expected a sequence";
    // The entries are taken without a look at their shape. coordinates() sorts out the points
    // later, and readNamed checks the names.
    into = found->get<std::vector<Json>>();
    return std::nullopt;
}

// Stops at the first bad entry, when the entries before it are already in `into`, so a caller has
// to drop the whole record on an error. An index is not compared with the number of points here;
// LineStore::track does that.
std::optional<std::string> readNamed(const std::vector<Json>& entries, std::vector<Named>& into) {
    for (const Json& entry : entries) {
        if (!entry.is_object())
            return "names: invalid type: " + model::describe(entry) + ", expected struct Named";
        const auto index = entry.find("index");
        if (index == entry.end()) return "names: missing field `index`";
        // A number held as signed still passes when it is not negative, so 0 and 3 are accepted,
        // while -1 and a floating-point number are refused before the conversion to an unsigned
        // index below.
        if (!index->is_number_unsigned() &&
            !(index->is_number_integer() && index->get<std::int64_t>() >= 0))
            return "names: invalid type: " + model::describe(*index) + ", expected u64";
        const auto name = entry.find("name");
        if (name == entry.end()) return "names: missing field `name`";
        if (!name->is_string())
            return "names: invalid type: " + model::describe(*name) + ", expected a string";
        into.push_back({index->get<std::uint64_t>(), name->get<std::string>()});
    }
    return std::nullopt;
}

}  // namespace

std::string baseName(std::string_view routeName) {
    // A file name holds at most 255 bytes: eighty long characters would leave the line and its
    // strays unwritten. Whole characters are dropped from the end until the longer name fits;
    // the full route name inside the file still tells two names of one base apart.
    constexpr std::size_t kMostBaseBytes = 255 - std::string_view(".strays.json").size();
    std::string base = gpx_write::fileBase(routeName, "Route");
    while (base.size() > kMostBaseBytes) {
        const std::string_view shorter = text::dropLastGraphemes(base, 1);
        // A single character built from many code points can be longer than the limit by itself.
        // Dropping it leaves nothing, and the fixed name stands in for an empty base.
        if (shorter.empty()) return "Route";
        // `shorter` may point into `base`, so a new string is built from it before `base` is
        // replaced.
        base = std::string(shorter);
    }
    return base;
}

std::string lineFile(std::string_view routeName) { return baseName(routeName) + ".json"; }

std::string strayFile(std::string_view routeName) { return baseName(routeName) + ".strays.json"; }

// Skips malformed entries instead of failing, so the result can be shorter than the input:
// [[1,2],"x",[3,4]] gives two coordinates. The values themselves are not checked against the
// ranges of latitude and longitude.
std::vector<model::Coordinate> coordinates(const std::vector<Json>& points) {
    std::vector<model::Coordinate> out;
    out.reserve(points.size());
    for (const Json& point : points) {
        // The order of the tests matters: the elements are looked at only once the entry is known
        // to be an array of two.
        if (!point.is_array() || point.size() != 2 || !point[0].is_number() ||
            !point[1].is_number())
            continue;
        out.push_back({point[0].get<double>(), point[1].get<double>()});
    }
    return out;
}

// The reverse of coordinates(): latitude goes first, the order in which that function reads the
// pair back.
std::vector<Json> pairs(const std::vector<model::Coordinate>& coordinates) {
    std::vector<Json> out;
    out.reserve(coordinates.size());
    for (const auto& c : coordinates) out.push_back(Json::array({c.lat, c.lon}));
    return out;
}

namespace {

void appendNamed(std::uint64_t index, std::string_view name, bool first, std::string& out) {
    if (!first) out += ',';
    out += "{\"index\":" + std::to_string(index) + ",\"name\":";
    model::appendJsonString(name, out);
    out += '}';
}

}  // namespace

// The text is put together by hand to fix the order of the keys. "names" is written even when
// there are none, as in {"name":"A","points":[],"names":[]}.
std::string lineText(const StoredLine& line) {
    std::string out = "{\"name\":";
    model::appendJsonString(line.name, out);
    out += ",\"points\":" + pointsText(line.points) + ",\"names\":[";
    for (std::size_t i = 0; i < line.names.size(); ++i)
        appendNamed(line.names[i].index, line.names[i].name, i == 0, out);
    out += "]}";
    return out;
}

std::string lineText(std::string_view name, const std::vector<model::TrackPoint>& points) {
    // Printed straight from the points: a tree of a million two-number arrays costs gigabytes.
    std::string out = "{\"name\":";
    model::appendJsonString(name, out);
    // An estimate to avoid repeated growth, not a limit: 1000 points set aside 24032 bytes beyond
    // the name, and the string still grows if the numbers print longer.
    out.reserve(out.size() + points.size() * 24 + 32);
    out += ",\"points\":[";
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (i > 0) out += ',';
        out += '[';
        model::appendJsonNumber(points[i].coordinate.lat, out);
        out += ',';
        model::appendJsonNumber(points[i].coordinate.lon, out);
        out += ']';
    }
    out += "],\"names\":[";
    // The comma can't hang on the index as in the other overload, because the first point with a
    // name may stand anywhere in the track.
    bool first = true;
    for (std::size_t i = 0; i < points.size(); ++i) {
        // Unnamed points are left out but still counted, so names on the first and sixth points
        // are written with the indexes 0 and 5. A name that is present but empty counts as none.
        if (!points[i].name || points[i].name->empty()) continue;
        appendNamed(i, *points[i].name, first, out);
        first = false;
    }
    out += "]}";
    return out;
}

// The strays go under "points" and the banned places under "banned", the keys readStoredStrays
// looks for.
std::string straysText(const StoredStrays& strays) {
    std::string out = "{\"name\":";
    model::appendJsonString(strays.name, out);
    out += ",\"points\":" + pointsText(strays.points) + ",\"banned\":" + pointsText(strays.banned) +
           "}";
    return out;
}

// Gives up at the first fault, so the order of the checks decides which reason is reported. A
// record without "names" is accepted as a line with no stop names.
std::variant<StoredLine, std::string> readStoredLine(std::string_view text) {
    auto parsed = parseObject(text);
    if (auto* error = std::get_if<std::string>(&parsed)) return *error;
    // A reference into `parsed`, which has to stay alive and unmoved until the fields are read.
    const Json& record = std::get<Json>(parsed);
    StoredLine line;
    if (auto error = readName(record, line.name)) return *error;
    if (auto error = readArray(record, "points", true, line.points)) return *error;
    std::vector<Json> names;
    if (auto error = readArray(record, "names", false, names)) return *error;
    if (auto error = readNamed(names, line.names)) return *error;
    return line;
}

// Only "banned" may be absent: a record with just a name and points reads as strays with no banned
// places.
std::variant<StoredStrays, std::string> readStoredStrays(std::string_view text) {
    auto parsed = parseObject(text);
    if (auto* error = std::get_if<std::string>(&parsed)) return *error;
    const Json& record = std::get<Json>(parsed);
    StoredStrays strays;
    if (auto error = readName(record, strays.name)) return *error;
    if (auto error = readArray(record, "points", true, strays.points)) return *error;
    if (auto error = readArray(record, "banned", false, strays.banned)) return *error;
    return strays;
}

// The text is parsed twice. The full read comes first, so a faulty line gives its error here, and
// the second parse of the same text can then be taken as an object without a check.
std::variant<LineNames, std::string> readLineNames(std::string_view text) {
    auto line = readStoredLine(text);
    if (auto* error = std::get_if<std::string>(&line)) return *error;
    auto parsed = parseObject(text);
    const Json& record = std::get<Json>(parsed);
    // StoredLine can't tell a missing list from an empty one, which is why the key is looked up in
    // the record itself.
    return LineNames{std::get<StoredLine>(line).name, record.contains("names")};
}

}  // namespace pathwright::core::lines
