// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "../history/history_world.h"

namespace pathwright::app::test {

/// A walk north along one meridian: `points` points about 100 m and 30 s apart from `start`.
std::string northGPX(const std::string& name, std::time_t start, int points);

/// A HistoryWorld with the editing's hooks, and tracks added to it by name.
class EditWorld {
  public:
    EditWorld();
    AppModel& model() { return history_.model(); }
    AppHarness& harness() { return history_.world(); }
    void settle() { history_.world().settle(); }
    /// Adds a walk to the history and gives its entry.
    kit::HistoryEntry addWalk(const std::string& name, std::time_t start, int points);
    /// Chooses these entries in the history panel.
    void choose(const std::vector<kit::HistoryEntry>& entries);
    /// The track points of a history entry's file as gpsbabel reads them (unicsv rows, header
    /// left out).
    std::vector<std::string> babelRows(const kit::HistoryEntry& entry);
    /// The history entry with this id.
    kit::HistoryEntry byId(const std::string& id);

  private:
    HistoryWorld history_;
    int files_ = 0;
};

}  // namespace pathwright::app::test
