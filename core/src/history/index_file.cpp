// SPDX-License-Identifier: GPL-3.0-or-later
#include "history/index_file.h"

#include <array>
#include <cmath>

#include "gpx/gpx_read.h"
#include "model/json_read.h"

namespace pathwright::core::history {

namespace {

using model::Failure;
using model::Field;
using model::Json;
using model::Presence;
using model::Read;

// Turns the history list into JSON text and back. The stored form is printed by hand through small
// append helpers that share one output string, and read back through tables that tie each key to a
// field. A failure travels up as a Read until readIndex hands out its reason as text. Single
// entries are answered in a second form with sorted keys, either as a tree or written straight to
// a buffer. Both forms reuse the line text that DrawnLine makes in its constructor.
void appendText(const std::string& text, std::string& out) { model::printJson(Json(text), out); }

void appendTexts(const std::vector<std::string>& texts, std::string& out) {
    out.push_back('[');
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i > 0) out.push_back(',');
        appendText(texts[i], out);
    }
    out.push_back(']');
}

// The keys must agree with entryFields: a required key left out here would make readEntry refuse
// the saved list. Stamps go between plain quotes without escaping, since they hold only digits and
// the marks of a time; free text goes through appendText.
void appendEntry(const HistoryEntry& entry, std::string& out) {
    out.append("{\"id\":");
    appendText(entry.id, out);
    out.append(",\"file\":");
    appendText(entry.file, out);
    out.append(",\"name\":");
    appendText(entry.name, out);
    out.append(",\"start\":\"").append(stampText(entry.start));
    out.append("\",\"end\":\"").append(stampText(entry.end));
    out.append("\",\"lengthKm\":").append(model::formatDouble(entry.lengthKm));
    out.append(",\"points\":").append(std::to_string(entry.points));
    out.append(",\"source\":");
    appendText(entry.source, out);
    out.append(",\"kept\":\"").append(stampText(entry.kept));
    out.append("\",\"line\":").append(entry.line.json());
    if (!entry.madeFrom.empty()) {
        out.append(",\"madeFrom\":");
        appendTexts(entry.madeFrom, out);
    }
    out.push_back('}');
}

void appendGroup(const HistoryGroup& group, std::string& out) {
    out.append("{\"id\":");
    appendText(group.id, out);
    out.append(",\"name\":");
    appendText(group.name, out);
    out.append(",\"members\":");
    appendTexts(group.members, out);
    out.push_back('}');
}

Read<Instant> readStampValue(const Json& value) {
    if (!value.is_string()) return model::invalidType(value, "an RFC 3339 time");
    if (const auto instant = readStamp(value.get_ref<const std::string&>())) return *instant;
    return model::invalidValue(value, "an RFC 3339 time");
}

// A number the writer may have written as null (a length or coordinate that was not finite) reads
// back as not-a-number, so such a value never makes the whole list unreadable.
Read<double> readStoredNumber(const Json& value) {
    // Not-a-number prints as null again on the next save, so the value survives repeated round
    // trips. It is unequal to itself, so an entry with such a length does not compare equal even
    // to its own copy.
    if (value.is_null()) return std::nan("");
    return model::readNumber(value);
}

Read<DrawnLine> readLine(const Json& value) {
    if (!value.is_array()) return model::invalidType(value, "a sequence");
    std::vector<DrawnLine::Pair> pairs;
    pairs.reserve(value.size());
    // Each point must hold exactly two values: [48.1,11.5] and [48.1,null] are read, while [48.1]
    // or [48.1,11.5,520] fails the whole line.
    for (const Json& item : value) {
        if (!item.is_array()) return model::invalidType(item, "a tuple of size 2");
        if (item.size() != 2) return model::invalidLength(item.size(), "a tuple of size 2");
        DrawnLine::Pair pair{};
        for (std::size_t i = 0; i < 2; ++i) {
            Read<double> number = readStoredNumber(item[i]);
            if (!number) return number.failure();
            pair[i] = *number;
        }
        pairs.push_back(pair);
    }
    return DrawnLine(std::move(pairs));
}

// Lets a table row be a single expression: the value is moved into the field, or the failure is
// returned and the field keeps what it had. An empty optional means success.
template <class T>
std::optional<Failure> into(Read<T> read, T& field) {
    if (!read) return read.failure();
    field = *std::move(read);
    return std::nullopt;
}

// Ties each stored key to its reader and its field. A new key marked required would make lists
// saved without it unreadable, so an addition has to be optional, as madeFrom is, with a default
// in the record that stands for its absence.
const std::array<Field<HistoryEntry>, 11> entryFields{{
    {"id", Presence::required,
     [](const Json& v, HistoryEntry& e) { return into(model::readText(v), e.id); }},
    {"file", Presence::required,
     [](const Json& v, HistoryEntry& e) { return into(model::readText(v), e.file); }},
    {"name", Presence::required,
     [](const Json& v, HistoryEntry& e) { return into(model::readText(v), e.name); }},
    {"start", Presence::required,
     [](const Json& v, HistoryEntry& e) { return into(readStampValue(v), e.start); }},
    {"end", Presence::required,
     [](const Json& v, HistoryEntry& e) { return into(readStampValue(v), e.end); }},
    {"lengthKm", Presence::required,
     [](const Json& v, HistoryEntry& e) { return into(readStoredNumber(v), e.lengthKm); }},
    {"points", Presence::required,
     [](const Json& v, HistoryEntry& e) { return into(model::readCount(v), e.points); }},
    {"source", Presence::required,
     [](const Json& v, HistoryEntry& e) { return into(model::readText(v), e.source); }},
    {"kept", Presence::required,
     [](const Json& v, HistoryEntry& e) { return into(readStampValue(v), e.kept); }},
    {"line", Presence::required,
     [](const Json& v, HistoryEntry& e) { return into(readLine(v), e.line); }},
    {"madeFrom", Presence::optional,
     [](const Json& v, HistoryEntry& e) { return into(model::readTexts(v), e.madeFrom); }},
}};

Read<HistoryEntry> readEntry(const Json& value) {
    return model::readRecord(value, "HistoryEntry", entryFields);
}

const std::array<Field<HistoryGroup>, 3> groupFields{{
    {"id", Presence::required,
     [](const Json& v, HistoryGroup& g) { return into(model::readText(v), g.id); }},
    {"name", Presence::required,
     [](const Json& v, HistoryGroup& g) { return into(model::readText(v), g.name); }},
    {"members", Presence::required,
     [](const Json& v, HistoryGroup& g) { return into(model::readTexts(v), g.members); }},
}};

Read<HistoryGroup> readGroup(const Json& value) {
    return model::readRecord(value, "HistoryGroup", groupFields);
}

// Every key is optional at this level, so {} reads as version 1 with no entries, no seen keys and
// no groups.
const std::array<Field<Index>, 4> indexFields{{
    {"version", Presence::optional,
     [](const Json& v, Index& i) { return into(model::readCount32(v), i.version); }},
    {"entries", Presence::optional,
     [](const Json& v, Index& i) { return into(model::readList(v, &readEntry), i.entries); }},
    {"seen", Presence::optional,
     [](const Json& v, Index& i) { return into(model::readTexts(v), i.seen); }},
    {"groups", Presence::optional,
     [](const Json& v, Index& i) {
         // The into helper does not fit, because its one type T would have to be both the list and
         // the optional list. A key that is present sets the optional even when the list is empty.
         // Both returns spell out the type so that the lambda's return type can be deduced.
         Read<std::vector<HistoryGroup>> groups = model::readList(v, &readGroup);
         if (!groups) return std::optional<Failure>(groups.failure());
         i.groups = *std::move(groups);
         return std::optional<Failure>();
     }},
}};

}  // namespace

std::string stampText(const Instant& instant) { return model::epoch_seconds::utcText(instant); }

std::optional<Instant> readStamp(std::string_view text) { return gpx_read::parseDate(text); }

std::string printIndex(const Index& index) {
    std::string out;
    printIndex(index, out);
    return out;
}

void printIndex(const Index& index, std::string& out) {
    std::size_t size = 64;
    // An estimate that saves regrowing the string: two entries with lines of 1000 bytes ask for 64
    // + 2 * 1400 = 2864 bytes. Seen keys and groups are not counted and may still make it grow.
    for (const HistoryEntry& entry : index.entries) size += entry.line.json().size() + 400;
    out.clear();
    out.reserve(size);
    out.append("{\"version\":1,\"entries\":[");
    for (std::size_t i = 0; i < index.entries.size(); ++i) {
        if (i > 0) out.push_back(',');
        appendEntry(index.entries[i], out);
    }
    out.append("],\"seen\":");
    appendTexts(index.seen, out);
    // Tests whether the optional is set, not whether it holds groups: a set but empty list is
    // written as "groups":[] and reads back as set.
    if (index.groups) {
        out.append(",\"groups\":[");
        for (std::size_t i = 0; i < index.groups->size(); ++i) {
            if (i > 0) out.push_back(',');
            appendGroup((*index.groups)[i], out);
        }
        out.push_back(']');
    }
    out.push_back('}');
}

std::variant<Index, std::string> readIndex(std::string_view text) {
    auto parsed = model::parseJson(text, model::Duplicates::refused);
    if (const auto* error = std::get_if<model::JsonSyntaxError>(&parsed)) return error->text();
    const Json& value = std::get<Json>(parsed);
    if (!value.is_object()) return model::invalidType(value, "struct Index").text;
    // The array form of records is for arguments, not for the stored list.
    Read<Index> index = model::readRecord(value, "Index", indexFields);
    if (!index) return index.reason();
    Index read = *std::move(index);
    return read;
}

// The keys and the omission of an empty madeFrom must stay in step with appendEntryTo, which has
// to give the same bytes as this tree once printed.
Json entryJson(const HistoryEntry& entry) {
    Json json{{"id", entry.id},
              {"file", entry.file},
              {"name", entry.name},
              {"start", stampText(entry.start)},
              {"end", stampText(entry.end)},
              {"lengthKm", entry.lengthKm},
              {"points", entry.points},
              {"source", entry.source},
              {"kept", stampText(entry.kept)},
              {"line", model::preprinted(entry.line.json())}};
    if (!entry.madeFrom.empty()) json["madeFrom"] = entry.madeFrom;
    return json;
}

namespace {

// One body serves both output types. A new field belongs at its sorted place, not at the end:
// lengthKm precedes line because "e" sorts before "i", and madeFrom falls between line and name.
template <class Out>
void appendEntryTo(const HistoryEntry& entry, Out& out) {
    auto texts = [&](const std::vector<std::string>& list) {
        out.push_back('[');
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (i > 0) out.push_back(',');
            model::appendJsonString(list[i], out);
        }
        out.push_back(']');
    };
    // The keys in the printer's byte order.
    out.append("{\"end\":\"");
    out.append(stampText(entry.end));
    out.append("\",\"file\":");
    model::appendJsonString(entry.file, out);
    out.append(",\"id\":");
    model::appendJsonString(entry.id, out);
    out.append(",\"kept\":\"");
    out.append(stampText(entry.kept));
    out.append("\",\"lengthKm\":");
    model::appendJsonNumber(entry.lengthKm, out);
    out.append(",\"line\":");
    out.append(entry.line.json());
    if (!entry.madeFrom.empty()) {
        out.append(",\"madeFrom\":");
        texts(entry.madeFrom);
    }
    out.append(",\"name\":");
    model::appendJsonString(entry.name, out);
    out.append(",\"points\":");
    out.append(std::to_string(entry.points));
    out.append(",\"source\":");
    model::appendJsonString(entry.source, out);
    out.append(",\"start\":\"");
    out.append(stampText(entry.start));
    out.append("\"}");
}

}  // namespace

void appendEntryJson(const HistoryEntry& entry, std::string& out) { appendEntryTo(entry, out); }

void appendEntryJson(const HistoryEntry& entry, model::JsonBuffer& out) {
    appendEntryTo(entry, out);
}

Json groupJson(const HistoryGroup& group) {
    return Json{{"id", group.id}, {"name", group.name}, {"members", group.members}};
}

// Delegating gives even an empty line its data, with the text [], so pairs() and json() can
// dereference data_ without a test. A line that was moved from has lost its data and must be
// assigned before it is used again.
DrawnLine::DrawnLine() : DrawnLine(std::vector<Pair>()) {}

DrawnLine::DrawnLine(std::vector<Pair> pairs) {
    auto data = std::make_shared<Data>();
    // Allows 24 bytes a pair: [48.137154,11.576124] with its comma takes 22. A line of 600 points
    // asks for 14402 bytes, and longer numbers just make the string grow.
    data->json.reserve(pairs.size() * 24 + 2);
    data->json.push_back('[');
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        if (i > 0) data->json.push_back(',');
        data->json.push_back('[');
        data->json.append(model::formatDouble(pairs[i][0]));
        data->json.push_back(',');
        data->json.append(model::formatDouble(pairs[i][1]));
        data->json.push_back(']');
    }
    data->json.push_back(']');
    // Moved only now, since the loop above still reads the pairs. From here on the data is reached
    // through a pointer to const, which lets copies of a line share it.
    data->pairs = std::move(pairs);
    data_ = std::move(data);
}

}  // namespace pathwright::core::history
