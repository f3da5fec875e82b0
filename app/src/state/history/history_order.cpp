// SPDX-License-Identifier: GPL-3.0-or-later
#include <fmt/format.h>

#include <algorithm>

#include "history/track_history.h"
#include "state/app_model.h"
#include "state/app_settings.h"
#include "state/history/history_keeper.h"
#include "state/history/history_text.h"
#include "state/unit_changes.h"
#include "support/app_folders.h"

namespace pathwright::app {

namespace {

// Orders the history by start, groups it by local month, and answers which entries are chosen,
// which months stand open and how wide the panel is. The month groups and the chosen entries are
// built on historyInOrder(), so they follow the order the user picked. Openness is decided by
// comparing month keys such as "m:2026-03" as text, so the keys have to come from monthKey().
// While the stored set of open months is unset, the month of the newest entry counts as open; a
// toggle turns that default into an explicit set.
std::string monthKey(int year, int month) { return fmt::format("m:{:04}-{:02}", year, month); }

}  // namespace

std::string HistoryMonth::openKey() const { return monthKey(year, month); }

std::vector<kit::HistoryEntry> HistoryKeeper::historyInOrder() const {
    // A copy: the stored list keeps its own order, and callers here move entries out of the
    // result.
    auto entries = model_.historyKeeper().state().history;
    // Both sorts are stable, so entries with the same start keep their stored order in either
    // direction; reversing one ascending sort would flip them.
    if (model_.historyKeeper().state().historyNewestFirst)
        std::stable_sort(entries.begin(), entries.end(),
                         [](const auto& a, const auto& b) { return a.start > b.start; });
    else
        std::stable_sort(entries.begin(), entries.end(),
                         [](const auto& a, const auto& b) { return a.start < b.start; });
    return entries;
}

// Starts a new group when year or month differs from the last group, which works only on a list
// sorted by start; otherwise a month could appear twice. Starts at 23:30 on 31 March and 00:10 on
// 1 April, local time, land in two groups.
std::vector<HistoryMonth> HistoryKeeper::historyMonths() const {
    std::vector<HistoryMonth> months;
    for (auto& entry : historyInOrder()) {
        const auto at = HistoryText::local(entry.start);
        if (months.empty() || months.back().year != at.year || months.back().month != at.month)
            months.push_back({at.year, at.month, {}});
        months.back().entries.push_back(std::move(entry));
    }
    return months;
}

std::vector<kit::HistoryEntry> HistoryKeeper::chosenHistory() const {
    std::vector<kit::HistoryEntry> chosen;
    if (model_.selection().empty()) return chosen;
    for (auto& entry : historyInOrder())
        if (model_.selection().contains(Selection::history(entry.id)))
            chosen.push_back(std::move(entry));
    return chosen;
}

void HistoryKeeper::selectHistory(const std::vector<kit::HistoryEntry>& entries) {
    std::set<Selection> rows;
    for (const auto& entry : entries) rows.insert(Selection::history(entry.id));
    // The first entry as passed in becomes the anchor, because the set of rows does not keep the
    // caller's order. An empty list leaves no anchor.
    model_.anchor_ = entries.empty()
                         ? std::nullopt
                         : std::optional<Selection>(Selection::history(entries.front().id));
    model_.setSelection(std::move(rows));
}

std::vector<kit::GPXExport::Item> HistoryKeeper::gpxTickedFiles() const {
    std::vector<kit::GPXExport::Item> files;
    std::set<std::pair<std::uint32_t, std::uint32_t>> taken;
    for (const auto& item : model_.items()) {
        if (!model_.unitChanges().marked().contains(item.id)) continue;
        // Two ticked items can stand for one file; the second insert then fails and the file is
        // taken once.
        if (!taken.insert({item.file.storageID, item.file.id}).second) continue;
        const auto read = std::find_if(
            model_.deviceFiles().begin(), model_.deviceFiles().end(), [&](const auto& f) {
                return f.file.id == item.file.id && f.file.storageID == item.file.storageID;
            });
        // A ticked file whose data is not in deviceFiles() is left out, so the result can be
        // shorter than the list of ticks.
        if (read == model_.deviceFiles().end()) continue;
        files.push_back({item.file.name, read->data});
    }
    return files;
}

bool HistoryKeeper::tableOpen() const {
    return model_.tab() == Tab::history &&
           model_.historyKeeper().state().historyView == HistoryView::table;
}

double HistoryKeeper::tableContentWidth() {
    // The table's columns at the widths HistoryTable gives them, with its frame.
    return 150 + 170 + 84 + 64 + 64 + 72 + 72 + 64 + 150 + 24;
}

double HistoryKeeper::shownPanelWidth(double window) const {
    const double shown = std::min(model_.panelWidth(),
                                  std::max(window - PanelWidths::mapRoom, PanelWidths::narrowest));
    if (!tableOpen()) return shown;
    // The table's columns add up to 914. A window of 1200 allows min(820, 914) = 820, one of 1400
    // allows 914, and a panel that is already wider keeps its width.
    return std::max(shown, std::min(window - 380, tableContentWidth()));
}

bool HistoryKeeper::isHistoryOpen(const std::string& key) const {
    // A stored set decides alone, even an empty one: then no month is open.
    if (model_.historyKeeper().state().historyOpen)
        return model_.historyKeeper().state().historyOpen->contains(key);
    // The check for an empty history also keeps newest from being end(), which is dereferenced
    // below.
    if (!key.starts_with("m:") || model_.historyKeeper().state().history.empty()) return false;
    const auto newest =
        std::max_element(model_.historyKeeper().state().history.begin(),
                         model_.historyKeeper().state().history.end(),
                         [](const auto& a, const auto& b) { return a.start < b.start; });
    const auto at = HistoryText::local(newest->start);
    return key == monthKey(at.year, at.month);
}

std::set<std::string> HistoryKeeper::openHistoryKeys() const {
    if (model_.historyKeeper().state().historyOpen)
        return *model_.historyKeeper().state().historyOpen;
    std::set<std::string> open;
    for (const auto& month : historyMonths())
        if (isHistoryOpen(month.openKey())) open.insert(month.openKey());
    return open;
}

void HistoryKeeper::toggleHistoryOpen(const std::string& key) {
    std::set<std::string> open = openHistoryKeys();
    // erase() returns the number of keys removed, so 0 means the key was closed and has to be
    // added.
    if (!open.erase(key)) open.insert(key);
    setHistoryOpen(std::move(open));
}

void HistoryKeeper::openHistoryMonthsOf(const std::vector<kit::HistoryEntry>& entries) {
    if (model_.historyKeeper().state().historyView != HistoryView::byDate) return;
    std::set<std::string> open = openHistoryKeys();
    bool opened = false;
    for (const auto& entry : entries) {
        const auto at = HistoryText::local(entry.start);
        // insert() reports false for a month that is already open, so the set is stored only if
        // something changed.
        opened |= open.insert(monthKey(at.year, at.month)).second;
    }
    if (opened) setHistoryOpen(std::move(open));
}

}  // namespace pathwright::app
