// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>
#include <vector>

#include "look/paper.h"
#include "look/roadbook_row.h"

class QVBoxLayout;

namespace pathwright::look {

class CheckSquare;
class InkButton;
class PlainLabelButton;
class QuietLine;

/// A window showing every piece of the look on its paper, each in its main states: the
/// controls, the row buttons and glyphs, and roadbook rows as the lists fill them. Its rows
/// answer as a list would (a click selects, a tick ticks, a rename renames), and it records
/// what was called, so it is the look's test bench as well as its showcase.
class LookGallery : public PaperBackground {
  public:
    explicit LookGallery(QWidget* parent = nullptr);

    InkButton* inkButton() const { return ink_; }
    PlainLabelButton* link() const { return link_; }
    CheckSquare* tick() const { return tick_; }
    QuietLine* quietLine() const { return quiet_; }
    /// The rows, top to bottom: a stage to send, a route off its line (selected), a replaced
    /// route (dimmed), a protected file on the unit, a deleted trip without a line.
    const std::vector<RoadbookRow*>& rows() const { return rows_; }

    /// What the rows and controls called, in order ("select 0", "rename 0 Melk", "FIX 1").
    const QStringList& calls() const { return calls_; }

  private:
    void addRows(QVBoxLayout* column);
    RoadbookRow* addRow(QVBoxLayout* column, RoadbookRow::Fields fields, QWidget* leading);
    void select(int index, RowModifiers modifiers);

    InkButton* ink_ = nullptr;
    PlainLabelButton* link_ = nullptr;
    CheckSquare* tick_ = nullptr;
    QuietLine* quiet_ = nullptr;
    std::vector<RoadbookRow*> rows_;
    QStringList calls_;
};

}  // namespace pathwright::look
