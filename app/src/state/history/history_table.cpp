// SPDX-License-Identifier: GPL-3.0-or-later
#include "state/history/history_table.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "state/history/history_text.h"

namespace pathwright::app::HistoryTable {
namespace {

// Turns history entries into sort keys, cell texts, a line of totals and CSV. Ascent and descent
// are looked up by entry id in the Figures map, while the other values come from the entry itself.
// A missing map entry gives a null pointer and a missing figure an unset optional, and both end up
// alike: a dash in the cell, an empty CSV field, nothing added to the totals. Cells and CSV are
// formatted apart, so a change of rounding in one does not reach the other.
const kit::TrackFigures* figuresOf(const kit::HistoryEntry& entry, const Figures& figures) {
    const auto found = figures.find(entry.id);
    return found == figures.end() ? nullptr : &found->second;
}

// Keeps fractions of a second, so two starts within the same second still sort apart.
double secondsSinceEpoch(std::chrono::system_clock::time_point when) {
    return std::chrono::duration<double>(when.time_since_epoch()).count();
}

// isText marks names and sources, which come from outside; the start text written by localIso()
// goes in with false and gets no apostrophe.
std::string field(const std::string& text, bool isText) {
    std::string value = text;
    // Names come from units and files: never let a spreadsheet take one for a formula.
    if (isText && !value.empty() &&
        (value[0] == '=' || value[0] == '+' || value[0] == '-' || value[0] == '@' ||
         value[0] == '\t' || value[0] == '\r'))
        value.insert(value.begin(), '\'');
    // The apostrophe is added before this test, so it lands inside the quotes: =A1,B1 becomes
    // "'=A1,B1". Text without a comma, quote or line break goes out bare.
    if (value.find_first_of(",\"\r\n") == std::string::npos) return value;
    std::string quoted = "\"";
    for (const char c : value) {
        // A quote inside a quoted field is doubled, or it would end the field early.
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

std::string number(std::optional<double> value, int decimals) {
    // An unset, infinite or NaN value becomes an empty field, and the row keeps its number of
    // columns.
    if (!value || !std::isfinite(*value)) return {};
    // fmt ignores the locale unless asked, so the decimal mark is always ".".
    return fmt::format("{:.{}f}", *value, decimals);
}

}  // namespace

std::string heading(TableColumn column) {
    switch (column) {
        case TableColumn::start:
            return "START";
        case TableColumn::name:
            return "NAME";
        case TableColumn::duration:
            return "TIME";
        case TableColumn::km:
            return "KM";
        case TableColumn::kmh:
            return "KM/H";
        case TableColumn::ascent:
            return "ASCENT";
        case TableColumn::descent:
            return "DESCENT";
        case TableColumn::points:
            return "POINTS";
        case TableColumn::source:
            return "SOURCE";
    }
    return {};
}

std::string csvHeading(TableColumn column) {
    switch (column) {
        case TableColumn::start:
            return "start";
        case TableColumn::name:
            return "name";
        case TableColumn::duration:
            return "duration";
        case TableColumn::km:
            return "km";
        case TableColumn::kmh:
            return "km/h";
        case TableColumn::ascent:
            return "ascent";
        case TableColumn::descent:
            return "descent";
        case TableColumn::points:
            return "points";
        case TableColumn::source:
            return "source";
    }
    return {};
}

// Fills either number or text, depending on the column. sorted() chooses the part to compare by
// its own test for name and source, so a new text column has to be added in both places.
Key key(TableColumn column, const kit::HistoryEntry& entry, const Figures& figures) {
    const auto* f = figuresOf(entry, figures);
    switch (column) {
        case TableColumn::start:
            return {secondsSinceEpoch(entry.start), {}};
        case TableColumn::name:
            return {std::nullopt, entry.name};
        case TableColumn::duration:
            return {entry.duration(), {}};
        case TableColumn::km:
            return {entry.lengthKm, {}};
        case TableColumn::kmh:
            return {entry.kmPerHour(), {}};
        case TableColumn::ascent:
            return {f ? f->ascentM : std::nullopt, {}};
        case TableColumn::descent:
            return {f ? f->descentM : std::nullopt, {}};
        case TableColumn::points:
            return {static_cast<double>(entry.points), {}};
        case TableColumn::source:
            return {std::nullopt, entry.source};
    }
    return {};
}

std::vector<kit::HistoryEntry> sorted(std::vector<kit::HistoryEntry> entries, TableSort sort,
                                      const Figures& figures) {
    const bool textual = sort.column == TableColumn::name || sort.column == TableColumn::source;
    // Keys are worked out once per entry and sorted together with the entry's index, so a
    // comparison neither looks up figures again nor moves whole entries.
    std::vector<std::pair<Key, std::size_t>> keys;
    keys.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i)
        keys.push_back({key(sort.column, entries[i], figures), i});
    const auto less = [&](const auto& a, const auto& b) {
        if (textual) {
            if (a.first.text != b.first.text) return a.first.text < b.first.text;
        } else if (a.first.number != b.first.number) {
            return a.first.number < b.first.number;  // nothing sorts first
        }
        // Equal values, two unset ones included, are ordered by start.
        return entries[a.second].start < entries[b.second].start;
    };
    std::stable_sort(keys.begin(), keys.end(), less);
    // The whole list is turned round, ties included: two tracks of 12 km stand oldest first when
    // ascending and newest first when descending. Unset values then come last.
    if (!sort.ascending) std::reverse(keys.begin(), keys.end());
    std::vector<kit::HistoryEntry> out;
    out.reserve(entries.size());
    // The entries are moved only now, because less() reads their starts during the sort. Each
    // index occurs once, so no entry is taken twice.
    for (const auto& [k, i] : keys) out.push_back(std::move(entries[i]));
    return out;
}

std::string cellText(TableColumn column, const kit::HistoryEntry& entry, const Figures& figures,
                     std::chrono::system_clock::time_point now) {
    const auto* f = figuresOf(entry, figures);
    // The dash stands for a missing figure; a real zero shows as "0 m".
    const auto metres = [](std::optional<double> m) {
        return m ? fmt::format("{:.0f} m", *m) : std::string("\u2013");
    };
    switch (column) {
        case TableColumn::start: {
            const auto at = HistoryText::local(entry.start);
            const std::string day = HistoryText::shortDay(entry.start);
            // A start in the current year shows its time, "Tue 10 Nov, 06:10"; one in another year
            // shows the year instead, "Mon 10 Nov 2025".
            return at.year == HistoryText::local(now).year
                       ? fmt::format("{}, {:02}:{:02}", day, at.hour, at.minute)
                       : fmt::format("{} {}", day, at.year);
        }
        case TableColumn::name:
            return entry.name;
        case TableColumn::duration:
            return HistoryText::duration(entry.duration());
        case TableColumn::km:
            // One decimal below 10 km and none from there on: 9.44 gives 9.4 and 12.6 gives 13.
            // totals() splits its sum the same way.
            return entry.lengthKm < 10 ? fmt::format("{:.1f}", entry.lengthKm)
                                       : fmt::format("{:.0f}", entry.lengthKm);
        case TableColumn::kmh: {
            const auto speed = entry.kmPerHour();
            return speed ? fmt::format("{:.1f}", *speed) : std::string("\u2013");
        }
        case TableColumn::ascent:
            return metres(f ? f->ascentM : std::nullopt);
        case TableColumn::descent:
            return metres(f ? f->descentM : std::nullopt);
        case TableColumn::points:
            return std::to_string(entry.points);
        case TableColumn::source:
            return entry.source;
    }
    return {};
}

std::string localIso(std::chrono::system_clock::time_point when) {
    const auto at = HistoryText::local(when);
    const int offset = at.offsetSeconds;
    // The sign is taken off before dividing and written by itself, or the minutes would carry a
    // second minus. An offset of -12600 seconds makes 210 minutes and so "-03:30".
    const int magnitude = std::abs(offset) / 60;
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}{}{:02}:{:02}", at.year, at.month,
                       at.day, at.hour, at.minute, at.second, offset < 0 ? '-' : '+',
                       magnitude / 60, magnitude % 60);
}

std::string csv(const std::vector<kit::HistoryEntry>& entries, const Figures& figures) {
    std::string out;
    // Only an estimate to save reallocations; the string still grows for longer rows.
    out.reserve(64 + entries.size() * 96);
    // The headings follow columns, but the rows below are written out by hand in the same order,
    // so adding or moving a column means changing both.
    for (std::size_t c = 0; c < columns.size(); ++c) out += (c ? "," : "") + csvHeading(columns[c]);
    out += "\r\n";
    for (const auto& entry : entries) {
        const auto* f = figuresOf(entry, figures);
        out += field(localIso(entry.start), false);
        out += ',' + field(entry.name, true);
        // Plain seconds, unlike the cell's text, so a spreadsheet can add them up.
        out += ',' + number(entry.duration(), 0);
        out += ',' + number(entry.lengthKm, 3);
        out += ',' + number(entry.kmPerHour(), 2);
        out += ',' + number(f ? f->ascentM : std::nullopt, 0);
        out += ',' + number(f ? f->descentM : std::nullopt, 0);
        out += ',' + std::to_string(entry.points);
        out += ',' + field(entry.source, true);
        out += "\r\n";
    }
    return out;
}

std::string totals(const std::vector<kit::HistoryEntry>& entries, const Figures& figures) {
    double km = 0, seconds = 0, ascent = 0;
    // Tells a sum of 0 m from having no figures: without a single ascent value that part of the
    // line is left out.
    bool anyAscent = false;
    for (const auto& entry : entries) {
        km += entry.lengthKm;
        seconds += entry.duration();
        if (const auto* f = figuresOf(entry, figures); f && f->ascentM) {
            // Entries without an ascent are skipped, so this sum can cover fewer tracks than the
            // count at the start of the line.
            ascent += *f->ascentM;
            anyAscent = true;
        }
    }
    std::string text = entries.size() == 1 ? "1 TRACK" : fmt::format("{} TRACKS", entries.size());
    text += " \u00b7 " + (km < 10 ? fmt::format("{:.1f}", km) : fmt::format("{:.0f}", km)) + " KM";
    text += " \u00b7 " + HistoryText::duration(seconds);
    if (anyAscent) text += fmt::format(" \u00b7 \u2191 {:.0f} M", ascent);
    return text;
}

}  // namespace pathwright::app::HistoryTable
