// SPDX-License-Identifier: GPL-3.0-or-later
#include <algorithm>

#include "state/app_model.h"
#include "state/history/history_keeper.h"
#include "state/send_list.h"

namespace pathwright::app {
namespace {

// Turns clicks, ticks and commands into one set of selected rows. rows() lists a list's records in
// the order they are kept, the click handlers read that order, and changes go out through
// setSelection(), while anchor_ remembers the row a later Shift click measures from. A selection
// holds ids, not records, so pruneSelection() has to follow a change that takes records out of the
// lists.
template <class T, class Make>
std::vector<Selection> rowsOf(const std::vector<T>& records, Make make) {
    std::vector<Selection> rows;
    rows.reserve(records.size());
    for (const auto& record : records) rows.push_back(make(record));
    return rows;
}

}  // namespace

std::vector<Selection> AppModel::rows(RowList list) const {
    switch (list) {
        case RowList::stages:
            return rowsOf(sendList_->stages(),
                          [](const Stage& s) { return Selection::stage(s.id); });
        case RowList::plannerRoutes:
            return rowsOf(read_.plannerRoutes,
                          [](const PlannerRoute& r) { return Selection::planner(r.id); });
        case RowList::logs:
            return rowsOf(read_.logs, [](const TripLog& l) { return Selection::log(l.id); });
        case RowList::items:
            return rowsOf(read_.items, [](const DeviceItem& i) { return Selection::item(i.id); });
        case RowList::history:
            return rowsOf(historyKeeper_->historyInOrder(),
                          [](const auto& e) { return Selection::history(e.id); });
    }
    return {};
}

void AppModel::select(const Selection& row) {
    anchor_ = row;
    setSelection({row});
}

void AppModel::click(const Selection& row, Modifiers modifiers) {
    const auto rows = this->rows(row.list);
    std::set<Selection> same;
    for (const auto& s : selection_)
        if (s.list == row.list) same.insert(s);
    if (modifiers.shift && anchor_) {
        // An anchor in another list, or one since removed, is not found here; the click then goes
        // on as a command or plain one.
        const auto from = std::find(rows.begin(), rows.end(), *anchor_);
        const auto to = std::find(rows.begin(), rows.end(), row);
        if (from != rows.end() && to != rows.end()) {
            // The anchor may lie below the clicked row: anchor at 5 and click at 2 select rows 2
            // to 5. anchor_ stays, so a further Shift click measures from the same row.
            const auto [low, high] = std::minmax(from, to);
            setSelection(std::set<Selection>(low, high + 1));
            return;
        }
    }
    if (modifiers.command && !same.empty()) {
        // erase() returns 0 for a row that was not selected, which makes this line a toggle.
        if (!same.erase(row)) same.insert(row);
        anchor_ = row;
        setSelection(std::move(same));
        return;
    }
    select(row);
}

void AppModel::toggleTick(const Selection& row) {
    std::set<Selection> same;
    for (const auto& s : selection_)
        if (s.list == row.list) same.insert(s);
    if (!same.erase(row)) same.insert(row);
    anchor_ = row;
    setSelection(std::move(same));
}

void AppModel::selectAll(RowList list) {
    const auto rows = this->rows(list);
    anchor_ = rows.empty() ? std::nullopt : std::optional<Selection>(rows.front());
    setSelection(std::set<Selection>(rows.begin(), rows.end()));
}

void AppModel::pruneSelection() {
    std::set<Selection> all;
    for (auto list :
         {RowList::stages, RowList::plannerRoutes, RowList::logs, RowList::items, RowList::history})
        for (auto& row : rows(list)) all.insert(std::move(row));
    std::set<Selection> kept;
    for (const auto& s : selection_)
        if (all.contains(s)) kept.insert(s);
    // Without a difference setSelection() is not called, so pruning after each change is cheap for
    // listeners.
    if (kept != selection_) setSelection(std::move(kept));
}

}  // namespace pathwright::app
