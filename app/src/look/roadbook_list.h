// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAbstractScrollArea>
#include <QTimer>
#include <vector>

#include "look/keyed_rows.h"
#include "look/roadbook_row.h"

namespace pathwright::look {

/// A long list of roadbook rows that builds a row's widget only while the row is in view, so a
/// history of thousands of tracks opens as fast as a screenful. A row's height is measured when
/// it comes into view and, after the first paint, a slice at a time while the program is idle;
/// until then it counts as the row's least height. A row being renamed keeps its widget.
class RoadbookList : public QAbstractScrollArea {
    Q_OBJECT
  public:
    explicit RoadbookList(QWidget* parent = nullptr);
    ~RoadbookList() override;

    /// Replaces every row; the list scrolls back to the top.
    void setRows(std::vector<RoadbookRow::Fields> rows);
    int count() const { return static_cast<int>(fields_.size()); }
    const RoadbookRow::Fields& fields(int index) const { return fields_.at(index); }
    /// Shows new fields for one row, in place when it is built.
    void setFields(int index, RoadbookRow::Fields fields);

    /// The row's widget while it is built; null otherwise.
    RoadbookRow* row(int index) const;
    /// How many rows have a widget now.
    int builtCount() const { return static_cast<int>(built_.rows().size()); }
    /// Where the row starts in the list, by the heights known so far.
    int rowTop(int index) const;
    /// The list's whole height, by the heights known so far.
    int contentHeight() const { return known_ + unknown_ * RoadbookRow::minimumHeight; }
    /// Whether every row's height is measured at the present width.
    bool measured() const { return unknown_ == 0; }
    /// Scrolls the least needed to bring the row into view.
    void scrollTo(int index);

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool viewportEvent(QEvent* event) override;

  private:
    int heightOf(int index) const;
    void measure(int index);
    void setHeight(int index, int height);
    void place();
    void measureSlice();

    std::vector<RoadbookRow::Fields> fields_;
    std::vector<int> heights_;  // 0 while not measured at width_
    int known_ = 0;             // the sum of the measured heights
    int unknown_ = 0;           // how many are not measured
    int width_ = -1;
    int firstShown_ = 0;
    std::size_t nextToMeasure_ = 0;
    bool placing_ = false;
    KeyedRows<int, RoadbookRow> built_;
    QTimer idle_;
};

}  // namespace pathwright::look
