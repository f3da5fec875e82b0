// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "history/history_records.h"
#include "look/roadbook_row.h"
#include "state/subsystem_states.h"

class QScrollArea;
class QStackedLayout;
class QVBoxLayout;

namespace pathwright::look {
class QuietLine;
class RoadbookList;
}  // namespace pathwright::look

namespace pathwright::app {

class AppModel;
class HistoryHeader;
class HistoryTableView;

/// The body of the HISTORY tab: the tracks by month, by group, as one list or as a table. Rows
/// are the look's roadbook rows; a click chooses as everywhere in the panel.
class HistoryPanel : public QWidget {
    Q_OBJECT
  public:
    HistoryPanel(AppModel& model, QWidget* parent = nullptr);

    /// What is shown now, for tests: the headers of the by-date and group views in order, the
    /// rows built under them, the list, the table.
    std::vector<HistoryHeader*> headers() const { return headers_; }
    std::vector<look::RoadbookRow*> rows() const { return rows_; }
    look::RoadbookList* list() const { return list_; }
    HistoryTableView* table() const { return table_; }
    look::QuietLine* emptyLine() const { return empty_; }
    look::QuietLine* missingLine() const { return missing_; }

    /// The row's fields as every view shows them; `colour` is its place among the chosen.
    static look::RoadbookRow::Fields fields(AppModel& model, const kit::HistoryEntry& entry,
                                            std::optional<int> colour);

  private:
    /// What the views are built from; a change of anything else only redraws the choice.
    struct Inputs {
        /// What a row shows of each entry: its lines are left out, they are long and never shown.
        struct Shown {
            std::string id, name, source;
            kit::SystemTime start, end;
            double lengthKm = 0;
            std::int64_t points = 0;
            bool operator==(const Shown&) const = default;
        };
        std::vector<Shown> history;
        std::vector<kit::HistoryGroup> groups;
        HistoryView view = HistoryView::byDate;
        bool newestFirst = true;
        std::optional<std::set<std::string>> open;
        std::size_t figures = 0;
        HistoryState::TableSort sort;
        bool missing = false;
        bool operator==(const Inputs&) const = default;
    };
    Inputs inputs() const;
    void rebuild();
    void rebuildSections();
    void rebuildList();
    void choiceChanged();
    void addSection(HistoryHeader* header, const std::vector<kit::HistoryEntry>& entries);

    AppModel& model_;
    Inputs built_;
    bool everBuilt_ = false;
    QStackedLayout* pages_ = nullptr;
    QScrollArea* sections_ = nullptr;
    QWidget* sectionsBody_ = nullptr;
    QVBoxLayout* sectionsColumn_ = nullptr;
    look::RoadbookList* list_ = nullptr;
    HistoryTableView* table_ = nullptr;
    look::QuietLine* empty_ = nullptr;
    look::QuietLine* missing_ = nullptr;
    std::vector<HistoryHeader*> headers_;
    std::vector<look::RoadbookRow*> rows_;
    std::vector<std::string> rowIDs_;
};

/// The body's name where the panel places the tabs' lists.
using HistoryList = HistoryPanel;

}  // namespace pathwright::app
