// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "gpx/gpx_export.h"
#include "history/history_records.h"
#include "history/track_history.h"
#include "state/history/history_kinds.h"
#include "state/subsystem_states.h"

namespace pathwright::app {

class AppModel;
struct ReadSnapshot;
struct StartSettings;

/// The history's actions on the app state: the kept tracks and their folder, the panel's order
/// and open headers, the table, the recordings kept from each read and the saves as GPX. Its
/// keeps the HistoryState; everything runs on the main thread.
class HistoryKeeper {
  public:
    /// Opens the history the model's parts make, else the one on historyFolder().
    HistoryKeeper(AppModel& model, const StartSettings& start);
    HistoryKeeper(const HistoryKeeper&) = delete;
    HistoryKeeper& operator=(const HistoryKeeper&) = delete;

    const HistoryState& state() const { return history_; }
    /// Changes the state in one step and signals historyChanged.
    void edit(const std::function<void(HistoryState&)>& change);

    /// The chosen folder (setting historyFolder), else the default one.
    std::filesystem::path historyFolder() const;
    /// Replaces the history the model keeps into (a move, a snapshot's sample history).
    void setTrackHistory(std::shared_ptr<kit::TrackHistory> history);
    const std::shared_ptr<kit::TrackHistory>& trackHistory() const { return trackHistory_; }
    /// Every entry in the panel's order: newest first when historyNewestFirst.
    std::vector<kit::HistoryEntry> historyInOrder() const;
    /// historyInOrder() cut into local months.
    std::vector<HistoryMonth> historyMonths() const;
    /// The selected entries, in the history's order.
    std::vector<kit::HistoryEntry> chosenHistory() const;
    /// The files of the unit that hold a ticked item, with their bytes, in list order.
    std::vector<kit::GPXExport::Item> gpxTickedFiles() const;
    /// The HISTORY tab shows the table.
    bool tableOpen() const;
    /// The panel's width in a window of this width; wider while the table is open.
    double shownPanelWidth(double window) const;
    /// The table's columns at their natural widths.
    static double tableContentWidth();
    /// Copies the history's entries and groups into the state, then reads missing figures.
    void loadHistory();
    /// Looks again whether the history folder is there, logs a change and reloads.
    void checkHistoryFolder();
    /// Keeps the read's recordings that are not ours and its archive files; returns at once.
    void keepRecordings(const ReadSnapshot& read, const std::string& model);
    /// The figures of the stages' source files, into stageFigures.
    void readStageFigures();
    /// Keeps the GPX tracks of the files and folders (links are not followed); a notice tells.
    void addToHistory(std::vector<std::filesystem::path> urls);
    void deleteGroup(const kit::HistoryGroup& group);
    /// Moves the entries' files to the Trash and drops them; a notice tells.
    void removeFromHistory(std::vector<kit::HistoryEntry> entries);
    void selectHistory(const std::vector<kit::HistoryEntry>& entries);
    /// Puts the chosen entries into the group; a new one when no id is given.
    void groupChosen(const std::optional<std::string>& groupID, const std::string& newName);
    void renameGroup(const kit::HistoryGroup& group, const std::string& name);
    /// Opens the history folder in the file manager (the default one is made when missing).
    void showHistoryFolder();
    /// Whether a header ("m:yyyy-MM", "g:"+id) is open; unset, only the newest month is.
    bool isHistoryOpen(const std::string& key) const;
    void toggleHistoryOpen(const std::string& key);
    /// The open headers; none: only the newest month (written to the settings at once).
    void setHistoryOpen(std::optional<std::set<std::string>> open);
    /// The panel's view and order, each written to the settings at once.
    void setHistoryView(HistoryView view);
    void setHistoryNewestFirst(bool newestFirst);
    /// Opens the months of the entries in the history by date, so a note that points at them
    /// ("just below") holds.
    void openHistoryMonthsOf(const std::vector<kit::HistoryEntry>& entries);
    /// A header click: sorts by the column, the same column again reverses.
    void sortTable(TableColumn column);
    /// The table's rows (the chosen, else all) as CSV.
    std::string historyCSV() const;
    void copyHistoryCSV();
    /// Asks where, then writes the CSV there.
    void saveHistoryCSV();
    /// Moves the history into the folder (or back to the default one with none).
    void moveHistory(std::optional<std::filesystem::path> to);
    /// Asks for a folder, then moves the history there.
    void chooseHistoryFolder();
    /// Opens the where-to-save question for the place, or closes it when open there.
    void askToSaveGPX(GPXSavePlace place);
    /// How many things the place would save now.
    std::size_t gpxSaveCount(GPXSavePlace place) const;
    void setGPXOneFile(bool oneFile);
    /// Asks for a file or a folder, then saves there.
    void chooseWhereToSaveGPX();
    /// Saves what the open question is about to the path, in the background.
    void saveGPX(const std::filesystem::path& target);
    /// Shows the saved files in the file manager.
    void showSavedGPX();

  private:
    struct PendingKeep {
        std::vector<kit::TrackHistory::File> files;
        std::vector<std::string> archiveKeys;  ///< of the last files, in order
        std::string model;
    };
    /// The open headers of the history, the newest month when none were set.
    std::set<std::string> openHistoryKeys() const;
    void keep(PendingKeep keep);
    void readHistoryFigures();

    AppModel& model_;
    HistoryState history_;
    std::shared_ptr<kit::TrackHistory> trackHistory_;
    bool historyMoving_ = false;
    std::vector<PendingKeep> keepsWaiting_;
};

}  // namespace pathwright::app
