// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAbstractTableModel>
#include <QTableView>
#include <vector>

#include "history/history_records.h"

namespace pathwright::app {

class AppModel;

/// The history as the table shows it: the tick, then the columns of HistoryTable, rows in the
/// table's sort.
class HistoryTableModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    explicit HistoryTableModel(AppModel& model, QObject* parent = nullptr);
    /// Takes the history, its figures and the sort from the app state again.
    void reload();
    /// Marks the chosen rows again, without a reload.
    void choiceChanged();
    const kit::HistoryEntry& entry(int row) const {
        return rows_.at(static_cast<std::size_t>(row));
    }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  private:
    AppModel& model_;
    std::vector<kit::HistoryEntry> rows_;
};

/// A QTableView over the history: a click chooses as a row does, the tick column adds or takes
/// away one row, a header click sorts.
class HistoryTableView : public QTableView {
    Q_OBJECT
  public:
    explicit HistoryTableView(AppModel& model, QWidget* parent = nullptr);
    HistoryTableModel& table() { return table_; }
    /// The widths the columns start with.
    static int columnWidth(int column);
    /// Shows the app state's sort on the header.
    void showSort();

  protected:
    void mousePressEvent(QMouseEvent* event) override;

  private:
    AppModel& model_;
    HistoryTableModel table_;
};

}  // namespace pathwright::app
