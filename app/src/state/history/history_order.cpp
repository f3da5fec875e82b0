// SPDX-License-Identifier: GPL-3.0-or-later
#include <fmt/format.h>

#include <algorithm>

#include "history/track_history.h"
#include "state/app_model.h"
#include "state/app_settings.h"
#include "state/history/history_text.h"
#include "support/app_folders.h"

namespace pathwright::app {

namespace {

std::string monthKey(int year, int month) { return fmt::format("m:{:04}-{:02}", year, month); }

}  // namespace

std::string HistoryMonth::openKey() const { return monthKey(year, month); }

std::filesystem::path AppModel::historyFolder() const {
    if (auto chosen = parts_.settings.value<std::string>(historyFolderSetting);
        chosen && !chosen->empty())
        return std::filesystem::path(*chosen);
    return kit::AppFolders::tracks();
}

void AppModel::setTrackHistory(std::shared_ptr<kit::TrackHistory> history) {
    assertMain();
    trackHistory_ = std::move(history);
    emitGroup(&AppModel::historyChanged);
}

std::vector<kit::HistoryEntry> AppModel::historyInOrder() const {
    auto entries = history_.history;
    if (history_.historyNewestFirst)
        std::stable_sort(entries.begin(), entries.end(),
                         [](const auto& a, const auto& b) { return a.start > b.start; });
    else
        std::stable_sort(entries.begin(), entries.end(),
                         [](const auto& a, const auto& b) { return a.start < b.start; });
    return entries;
}

std::vector<HistoryMonth> AppModel::historyMonths() const {
    std::vector<HistoryMonth> months;
    for (auto& entry : historyInOrder()) {
        const auto at = HistoryText::local(entry.start);
        if (months.empty() || months.back().year != at.year || months.back().month != at.month)
            months.push_back({at.year, at.month, {}});
        months.back().entries.push_back(std::move(entry));
    }
    return months;
}

std::vector<kit::HistoryEntry> AppModel::chosenHistory() const {
    std::vector<kit::HistoryEntry> chosen;
    if (selection_.empty()) return chosen;
    for (auto& entry : historyInOrder())
        if (selection_.contains(Selection::history(entry.id))) chosen.push_back(std::move(entry));
    return chosen;
}

void AppModel::selectHistory(const std::vector<kit::HistoryEntry>& entries) {
    std::set<Selection> rows;
    for (const auto& entry : entries) rows.insert(Selection::history(entry.id));
    anchor_ = entries.empty() ? std::nullopt
                              : std::optional<Selection>(Selection::history(entries.front().id));
    setSelection(std::move(rows));
}

std::vector<kit::GPXExport::Item> AppModel::gpxTickedFiles() const {
    std::vector<kit::GPXExport::Item> files;
    std::set<std::pair<std::uint32_t, std::uint32_t>> taken;
    for (const auto& item : items_) {
        if (!marked_.contains(item.id)) continue;
        if (!taken.insert({item.file.storageID, item.file.id}).second) continue;
        const auto read =
            std::find_if(deviceFiles_.begin(), deviceFiles_.end(), [&](const auto& f) {
                return f.file.id == item.file.id && f.file.storageID == item.file.storageID;
            });
        if (read == deviceFiles_.end()) continue;
        files.push_back({item.file.name, read->data});
    }
    return files;
}

bool AppModel::tableOpen() const {
    return tab_ == Tab::history && history_.historyView == HistoryView::table;
}

double AppModel::tableContentWidth() {
    // The table's columns at the widths HistoryTable gives them, with its frame.
    return 150 + 170 + 84 + 64 + 64 + 72 + 72 + 64 + 150 + 24;
}

double AppModel::shownPanelWidth(double window) const {
    const double shown =
        std::min(panelWidth_, std::max(window - PanelWidths::mapRoom, PanelWidths::narrowest));
    if (!tableOpen()) return shown;
    return std::max(shown, std::min(window - 380, tableContentWidth()));
}

bool AppModel::isHistoryOpen(const std::string& key) const {
    if (history_.historyOpen) return history_.historyOpen->contains(key);
    if (!key.starts_with("m:") || history_.history.empty()) return false;
    const auto newest =
        std::max_element(history_.history.begin(), history_.history.end(),
                         [](const auto& a, const auto& b) { return a.start < b.start; });
    const auto at = HistoryText::local(newest->start);
    return key == monthKey(at.year, at.month);
}

std::set<std::string> AppModel::openHistoryKeys() const {
    if (history_.historyOpen) return *history_.historyOpen;
    std::set<std::string> open;
    for (const auto& month : historyMonths())
        if (isHistoryOpen(month.openKey())) open.insert(month.openKey());
    return open;
}

void AppModel::toggleHistoryOpen(const std::string& key) {
    std::set<std::string> open = openHistoryKeys();
    if (!open.erase(key)) open.insert(key);
    setHistoryOpen(std::move(open));
}

void AppModel::openHistoryMonthsOf(const std::vector<kit::HistoryEntry>& entries) {
    if (history_.historyView != HistoryView::byDate) return;
    std::set<std::string> open = openHistoryKeys();
    bool opened = false;
    for (const auto& entry : entries) {
        const auto at = HistoryText::local(entry.start);
        opened |= open.insert(monthKey(at.year, at.month)).second;
    }
    if (opened) setHistoryOpen(std::move(open));
}

}  // namespace pathwright::app
