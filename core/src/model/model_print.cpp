// SPDX-License-Identifier: GPL-3.0-or-later
// The JSON text of a GPX file's records, written without a JSON tree in between. Keys stand in
// byte order, as printJson writes the members of an object.
#include <cmath>

#include "model/json_text.h"
#include "model/model_json.h"

namespace pathwright::core::model {
namespace {

// Appends a file's JSON text by walking its records depth first: appendFile reserves room and runs
// appendList over each list, which calls the append of each record, which in turn uses appendList
// for its own points. The functions are templates over the output, so a std::string and a
// JsonBuffer go through the same steps. The text is meant to equal printJson of toJson(file), so a
// field added or renamed there needs the same change here, at its place in byte order.
template <class Out>
void key(std::string_view name, Out& out) {
    out.push_back('"');
    out.append(name);
    out.append("\":");
}

// JSON has no literal for these values and appendJsonNumber would write null, which loses which
// one it was.
template <class Out>
void number(double value, Out& out) {
    if (std::isnan(value)) {
        out.append("\"nan\"");
    } else if (std::isinf(value)) {
        out.append(value > 0 ? "\"inf\"" : "\"-inf\"");
    } else {
        appendJsonNumber(value, out);
    }
}

template <class Out>
void append(const Coordinate& c, Out& out) {
    out.append("{\"lat\":");
    number(c.lat, out);
    out.append(",\"lon\":");
    number(c.lon, out);
    out.push_back('}');
}

template <class Out>
void append(const Waypoint& w, Out& out) {
    // The coordinate is never absent, so every later field can bring its own leading comma.
    out.append("{\"coordinate\":");
    append(w.coordinate, out);
    if (w.desc) {
        out.append(",\"desc\":");
        appendJsonString(*w.desc, out);
    }
    out.append(",\"name\":");
    appendJsonString(w.name, out);
    if (w.sym) {
        out.append(",\"sym\":");
        appendJsonString(*w.sym, out);
    }
    out.push_back('}');
}

// Declared ahead because appendList must see these overloads where it is defined:
// argument-dependent lookup does not search the unnamed namespace later on.
template <class Out>
void append(const RoutePoint& p, Out& out);
template <class Out>
void append(const Route& r, Out& out);
template <class Out>
void append(const TrackPoint& p, Out& out);
template <class Out>
void append(const Track& t, Out& out);

template <class T, class Out>
void appendList(const std::vector<T>& list, Out& out) {
    out.push_back('[');
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (i > 0) out.push_back(',');
        append(list[i], out);
    }
    out.push_back(']');
}

template <class Out>
void append(const RoutePoint& p, Out& out) {
    out.append("{\"calculated\":");
    appendList(p.calculated, out);
    out.append(",\"coordinate\":");
    append(p.coordinate, out);
    out.append(p.kind == RoutePointKind::via ? ",\"kind\":\"via\"" : ",\"kind\":\"shaping\"");
    out.append(",\"name\":");
    appendJsonString(p.name, out);
    out.push_back('}');
}

template <class Out>
void append(const Route& r, Out& out) {
    out.append(r.explicitKinds ? "{\"explicitKinds\":true" : "{\"explicitKinds\":false");
    out.append(",\"name\":");
    appendJsonString(r.name, out);
    out.append(",\"points\":");
    appendList(r.points, out);
    out.push_back('}');
}

template <class Out>
void append(const TrackPoint& p, Out& out) {
    out.append("{\"coordinate\":");
    append(p.coordinate, out);
    if (p.name) {
        out.append(",\"name\":");
        appendJsonString(*p.name, out);
    }
    if (p.time) {
        out.append(",\"time\":");
        // Times bypass number(), so they have no quoted form.
        appendJsonNumber(epoch_seconds::seconds(*p.time), out);
    }
    out.push_back('}');
}

template <class Out>
void append(const Track& t, Out& out) {
    out.append("{\"name\":");
    appendJsonString(t.name, out);
    out.append(",\"points\":");
    appendList(t.points, out);
    out.push_back('}');
}

// Room for the text, from the records themselves: a point with a time takes about 70 bytes.
std::size_t estimatedSize(const GpxFile& file) {
    // An estimate, not a bound: escapes and the lengths of sym and creator are not counted, and
    // the output grows if it falls short. One track "Day" with two unnamed points gives 64 + 35 +
    // 160 = 259.
    std::size_t size = 64;
    for (const auto& w : file.waypoints) size += 96 + w.name.size() + (w.desc ? w.desc->size() : 0);
    for (const auto& r : file.routes) {
        size += 64 + r.name.size();
        for (const auto& p : r.points) size += 96 + p.name.size() + p.calculated.size() * 48;
    }
    for (const auto& t : file.tracks) {
        size += 32 + t.name.size();
        // The 10 is the length of ,"name":"" around the name itself.
        for (const auto& p : t.points) size += 80 + (p.name ? p.name->size() + 10 : 0);
    }
    return size;
}

template <class Out>
void appendFile(const GpxFile& file, Out& out) {
    // reserve takes a total, so the text already in the output has to be counted too.
    out.reserve(out.size() + estimatedSize(file));
    out.push_back('{');
    if (file.creator) {
        key("creator", out);
        appendJsonString(*file.creator, out);
        // The creator comes first but may be absent, so it brings a trailing comma; routes always
        // follows.
        out.push_back(',');
    }
    key("routes", out);
    appendList(file.routes, out);
    out.push_back(',');
    key("tracks", out);
    appendList(file.tracks, out);
    out.push_back(',');
    key("waypoints", out);
    appendList(file.waypoints, out);
    out.push_back('}');
}

}  // namespace

void appendJson(const GpxFile& file, std::string& out) { appendFile(file, out); }

void appendJson(const GpxFile& file, JsonBuffer& out) { appendFile(file, out); }

}  // namespace pathwright::core::model
