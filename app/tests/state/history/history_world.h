// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "../app_harness.h"
#include "history/history_records.h"
#include "history/track_history.h"

namespace pathwright::app::test {

/// A recorded walk as a unit writes it: one track, a point every `step` seconds from `start`
/// (seconds since 1970, UTC).
std::string walkGPX(const std::string& creator, const std::string& name, std::time_t start,
                    int points, int step = 30);

/// The 39 sample walks of the demo history (loops by the sea, 2025 and late 2026), each as GPX
/// data with its source, the start at ten past the hour in local time.
std::vector<kit::TrackHistory::File> sampleWalks();

/// Seconds since 1970 of a UTC date and time.
std::time_t utc(int year, int month, int day, int hour, int minute);

/// Sets TZ for the life of the value (local times in texts), and puts the old one back.
class TimeZone {
  public:
    explicit TimeZone(const char* zone);
    ~TimeZone();
    TimeZone(const TimeZone&) = delete;
    TimeZone& operator=(const TimeZone&) = delete;

  private:
    std::string old_;
    bool had_ = false;
};

/// An AppHarness whose model keeps into a real history in its temporary home, through the
/// history's own hooks; the hooks the other tests see come back at the end.
class HistoryWorld {
  public:
    HistoryWorld();
    ~HistoryWorld();

    AppHarness& world() { return world_; }
    AppModel& model();
    /// Writes the file into the temporary home and gives its path.
    std::filesystem::path write(const std::string& relative, const std::string& text);
    /// Adds the files to the history and settles.
    void add(const std::vector<std::filesystem::path>& paths);
    /// The history's entry whose file was made from the walk named so.
    const kit::HistoryEntry& entry(const std::string& name);
    /// Keeps the sample walks, makes the groups "Cape Recife" (the four oldest) and "Humewood
    /// loops" (the 11th to 19th oldest) and loads the history into the model.
    void fillSample();

  private:
    AppHarness world_;
};

}  // namespace pathwright::app::test
