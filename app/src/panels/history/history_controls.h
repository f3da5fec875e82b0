// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>
#include <array>

class QLabel;

namespace pathwright::look {
class CheckSquare;
class PlainLabelButton;
}  // namespace pathwright::look

namespace pathwright::app {

class AppModel;
class ChangeLine;
class GPXSaveBlock;
class GPXSavedNotice;

/// The footer of the HISTORY tab: the view switch and the order, the totals of the chosen (else
/// all), the change line under a choice, saving as GPX, grouping, adding tracks and, for the
/// table, its CSV; then the where-to-save question and the note after a save.
class HistoryControls : public QWidget {
    Q_OBJECT
  public:
    HistoryControls(AppModel& model, QWidget* parent = nullptr);

    look::PlainLabelButton* viewButton(int view) const { return views_.at(view); }
    look::CheckSquare* newestFirst() const { return newestFirst_; }
    QLabel* totals() const { return totals_; }
    ChangeLine* changeLine() const { return changeLine_; }
    look::PlainLabelButton* saveButton() const { return save_; }
    look::PlainLabelButton* groupButton() const { return group_; }
    look::PlainLabelButton* addButton() const { return add_; }
    look::PlainLabelButton* copyCSVButton() const { return copyCSV_; }
    look::PlainLabelButton* saveCSVButton() const { return saveCSV_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void refresh();
    void addTracks();

    AppModel& model_;
    std::array<look::PlainLabelButton*, 4> views_{};
    look::CheckSquare* newestFirst_ = nullptr;
    QLabel* totals_ = nullptr;
    ChangeLine* changeLine_ = nullptr;
    look::PlainLabelButton* save_ = nullptr;
    look::PlainLabelButton* group_ = nullptr;
    look::PlainLabelButton* add_ = nullptr;
    look::PlainLabelButton* copyCSV_ = nullptr;
    look::PlainLabelButton* saveCSV_ = nullptr;
};

}  // namespace pathwright::app
