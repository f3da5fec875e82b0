// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "history/history_records.h"
#include "state/history/history_kinds.h"
#include "track/track_figures.h"

namespace pathwright::app::HistoryTable {

inline constexpr std::array<TableColumn, 9> columns = {
    TableColumn::start,   TableColumn::name,   TableColumn::duration,
    TableColumn::km,      TableColumn::kmh,    TableColumn::ascent,
    TableColumn::descent, TableColumn::points, TableColumn::source};

/// The heading the table shows: "START", "NAME", ... "SOURCE".
std::string heading(TableColumn column);
/// The heading the CSV starts with: "start", "name", "duration" (seconds), "km", "km/h",
/// "ascent" and "descent" (metres), "points", "source".
std::string csvHeading(TableColumn column);

using Figures = std::map<std::string, kit::TrackFigures>;

/// A cell's value for sorting: a number, a text, or nothing (sorts before every value).
struct Key {
    std::optional<double> number;
    std::string text;
};
Key key(TableColumn column, const kit::HistoryEntry& entry, const Figures& figures);

/// The entries sorted by the column (ties by start, newest first), reversed for descending.
std::vector<kit::HistoryEntry> sorted(std::vector<kit::HistoryEntry> entries, TableSort sort,
                                      const Figures& figures);

/// The text the table's cell shows; "–" for nothing.
std::string cellText(TableColumn column, const kit::HistoryEntry& entry, const Figures& figures,
                     std::chrono::system_clock::time_point now);

/// RFC 4180 with a header row, CRLF line ends, "." decimals and the start as local ISO 8601 with
/// its offset. A text cell a spreadsheet would run as a formula starts with "'".
std::string csv(const std::vector<kit::HistoryEntry>& entries, const Figures& figures);

/// The start as "2026-11-10T06:10:00+02:00", in local time.
std::string localIso(std::chrono::system_clock::time_point when);

/// The line of totals: count, km, time, ascent.
std::string totals(const std::vector<kit::HistoryEntry>& entries, const Figures& figures);

}  // namespace pathwright::app::HistoryTable
