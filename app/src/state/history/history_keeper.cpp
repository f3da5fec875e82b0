// SPDX-License-Identifier: GPL-3.0-or-later
#include "state/history/history_keeper.h"

#include "state/app_model.h"
#include "state/app_settings.h"
#include "support/app_folders.h"

namespace pathwright::app {

// Holds the history's state and the open track history, and writes the panel's choices to the
// settings. The setters change the state through edit(), which signals historyChanged after the
// change, and then store the setting. The constructor fills history_ directly, so it signals
// nothing. A history made by the model's parts takes precedence over the one on historyFolder().
HistoryKeeper::HistoryKeeper(AppModel& model, const StartSettings& start) : model_(model) {
    history_.historyView = start.historyView;
    history_.historyNewestFirst = start.historyNewestFirst;
    history_.historyOpen = start.historyOpen;
    if (const auto& make = model_.parts_.makeTrackHistory) {
        trackHistory_ = make(model_);
        return;
    }
    // Only our own folder is made; a chosen one that is missing may be a disk not plugged in.
    const std::filesystem::path folder = historyFolder();
    trackHistory_ =
        std::make_shared<kit::TrackHistory>(folder, folder == kit::AppFolders::tracks());
}

void HistoryKeeper::edit(const std::function<void(HistoryState&)>& change) {
    model_.assertMain();
    change(history_);
    model_.emitGroup(&AppModel::historyChanged);
}

std::filesystem::path HistoryKeeper::historyFolder() const {
    // A stored empty string counts as no choice, so it never becomes an empty path.
    if (auto chosen = model_.settings().value<std::string>(historyFolderSetting);
        chosen && !chosen->empty())
        return std::filesystem::path(*chosen);
    return kit::AppFolders::tracks();
}

void HistoryKeeper::setTrackHistory(std::shared_ptr<kit::TrackHistory> history) {
    model_.assertMain();
    trackHistory_ = std::move(history);
    model_.emitGroup(&AppModel::historyChanged);
}

void HistoryKeeper::setHistoryView(HistoryView view) {
    model_.historyKeeper().edit([&](HistoryState& s) { s.historyView = view; });
    model_.settings().set(SettingKeys::historyView, rawValue(view));
}

void HistoryKeeper::setHistoryNewestFirst(bool newestFirst) {
    model_.historyKeeper().edit([&](HistoryState& s) { s.historyNewestFirst = newestFirst; });
    model_.settings().set(SettingKeys::historyNewestFirst, newestFirst);
}

void HistoryKeeper::setHistoryOpen(std::optional<std::set<std::string>> open) {
    model_.historyKeeper().edit([&](HistoryState& s) { s.historyOpen = open; });
    // No value and an empty set differ: no value removes the setting, while an empty set is stored
    // as an empty list, with no header open.
    if (!open)
        model_.settings().remove(SettingKeys::historyOpen);
    else
        model_.settings().set(SettingKeys::historyOpen,
                              std::vector<std::string>(open->begin(), open->end()));
}

}  // namespace pathwright::app
