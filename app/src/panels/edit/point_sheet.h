// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>
#include <vector>

class QLabel;
class QShortcut;
class QVBoxLayout;

namespace pathwright::look {
class InkButton;
class PlainLabelButton;
}  // namespace pathwright::look

namespace pathwright::app {

class AppModel;
class TrackEditing;
namespace edit_parts {
class Band;
}

/// The card of an open point edit: the band, how to edit or what is chosen with DELETE, and
/// the changes newest first with UNDO and REDO (Ctrl+Z, Ctrl+Shift+Z).
class PointSheet : public QWidget {
    Q_OBJECT
  public:
    PointSheet(AppModel& model, QWidget* parent = nullptr);

    edit_parts::Band* band() const { return band_; }
    QWidget* howTo() const { return howTo_; }
    QWidget* chosenBox() const { return chosenBox_; }
    look::InkButton* deleteButton() const { return delete_; }
    look::PlainLabelButton* clearButton() const { return clear_; }
    look::PlainLabelButton* undoButton() const { return undo_; }
    look::PlainLabelButton* redoButton() const { return redo_; }
    /// The change rows' numbers from the top.
    std::vector<int> rowNumbers() const;
    /// The change rows' texts from the top.
    std::vector<QString> rowTexts() const;
    QLabel* nothingYet() const { return nothing_; }

  private:
    void refresh();

    AppModel& model_;
    TrackEditing& edits_;
    edit_parts::Band* band_ = nullptr;
    QWidget* howTo_ = nullptr;
    QWidget* chosenBox_ = nullptr;
    QLabel* chosenTag_ = nullptr;
    QLabel* chosenDetail_ = nullptr;
    look::InkButton* delete_ = nullptr;
    look::PlainLabelButton* clear_ = nullptr;
    look::PlainLabelButton* undo_ = nullptr;
    look::PlainLabelButton* redo_ = nullptr;
    QShortcut* deleteKey_ = nullptr;
    QShortcut* undoKey_ = nullptr;
    QShortcut* redoKey_ = nullptr;
    QLabel* nothing_ = nullptr;
    QWidget* list_ = nullptr;
    QVBoxLayout* listColumn_ = nullptr;
    std::vector<QWidget*> changeRows_;
};

}  // namespace pathwright::app
