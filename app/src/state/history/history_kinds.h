// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "history/history_records.h"

namespace pathwright::app {

/// The setting that holds a chosen history folder; missing: the default one.
inline constexpr const char* historyFolderSetting = "historyFolder";

/// Where a save as GPX was asked from.
enum class GPXSavePlace { history, table, onGPS, trip, places };

/// The open question where to save GPX files.
struct GPXSaveAsk {
    GPXSavePlace place = GPXSavePlace::history;
    bool oneFile = false;
    friend bool operator==(const GPXSaveAsk&, const GPXSaveAsk&) = default;
};

/// The note after a save; no title for a failure.
struct GPXSaveDone {
    GPXSavePlace place = GPXSavePlace::history;
    std::optional<std::string> title;
    std::string text;
    std::vector<std::filesystem::path> files;
    friend bool operator==(const GPXSaveDone&, const GPXSaveDone&) = default;
};

/// The history table's columns, in their order.
enum class TableColumn { start, name, duration, km, kmh, ascent, descent, points, source };

struct TableSort {
    TableColumn column = TableColumn::start;
    bool ascending = false;
    friend bool operator==(const TableSort&, const TableSort&) = default;
};

/// The entries of one local month, as the by-date list shows them.
struct HistoryMonth {
    int year = 0;
    int month = 0;  ///< 1 to 12
    std::vector<kit::HistoryEntry> entries;

    /// "m:yyyy-MM", the key of its header in historyOpen.
    std::string openKey() const;
};

}  // namespace pathwright::app
