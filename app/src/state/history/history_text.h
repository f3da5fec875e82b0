// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <filesystem>
#include <string>

#include "history/history_records.h"

namespace pathwright::app::HistoryText {

using SystemTime = std::chrono::system_clock::time_point;

/// The parts of a moment in the local time zone (TZ decides, as everywhere in the program).
struct Local {
    int year = 0, month = 0, day = 0, weekday = 0, hour = 0, minute = 0, second = 0;
    int offsetSeconds = 0;  ///< east of UTC
};
Local local(SystemTime when);

/// "EEE d MMM": "Tue 10 Nov".
std::string shortDay(SystemTime when);
/// The start as "EEE d MMM, HH:mm" in the year of `now`, else "EEE d MMM yyyy, HH:mm".
std::string title(const kit::HistoryEntry& entry, SystemTime now);
std::string title(const kit::HistoryEntry& entry);
/// Where it was recorded or added from, when it was kept, and where its file is.
std::string caption(const kit::HistoryEntry& entry, const std::filesystem::path& folder,
                    SystemTime now);
std::string caption(const kit::HistoryEntry& entry, const std::filesystem::path& folder);
/// "HH:mm–HH:mm", the duration, the speed from a minute on, and the name unless generic, joined
/// by " · ".
std::string note(const kit::HistoryEntry& entry);
/// Minutes and " min" below an hour, else "%d h %02d min"; minutes rounded.
std::string duration(double seconds);
/// A name a unit gives by itself ("Active Log", "2025-03-14 09:26", "MAR-14-25 092653").
bool isGenericName(const std::string& name);
/// The month's name in English, 1 to 12.
std::string monthName(int month);
/// The path with the home folder as "~".
std::string homeShort(const std::filesystem::path& path);

}  // namespace pathwright::app::HistoryText
