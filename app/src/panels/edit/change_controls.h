// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

class QLabel;

namespace pathwright::look {
class PlainLabelButton;
}

namespace pathwright::app {

class AppModel;
class TrackEditing;
class PointControls;
namespace edit_parts {
class NameRow;
class SaveButton;
class WarningBox;
}  // namespace edit_parts

/// The footer of an open change: the warning, NAME (not for a split), the save button, CANCEL
/// and the sentence beside it; the point controls during a point edit.
class ChangeControls : public QWidget {
    Q_OBJECT
  public:
    ChangeControls(AppModel& model, QWidget* parent = nullptr);

    edit_parts::WarningBox* warning() const { return warning_; }
    QLabel* warningHeading() const { return heading_; }
    QLabel* warningSentence() const { return sentence_; }
    edit_parts::NameRow* nameRow() const { return nameRow_; }
    edit_parts::SaveButton* saveButton() const { return save_; }
    look::PlainLabelButton* cancelButton() const { return cancel_; }
    QLabel* beside() const { return beside_; }
    PointControls* pointControls() const { return pointControls_; }
    /// The change's pieces are shown.
    bool showsChange() const;

  private:
    void refresh();

    AppModel& model_;
    TrackEditing& edits_;
    QWidget* change_ = nullptr;
    edit_parts::WarningBox* warning_ = nullptr;
    QLabel* heading_ = nullptr;
    QLabel* sentence_ = nullptr;
    edit_parts::NameRow* nameRow_ = nullptr;
    edit_parts::SaveButton* save_ = nullptr;
    look::PlainLabelButton* cancel_ = nullptr;
    QLabel* beside_ = nullptr;
    PointControls* pointControls_ = nullptr;
};

/// The footer of an open point edit: the leave question or the failure, NAME, "SAVE AS A NEW
/// TRACK" and CANCEL.
class PointControls : public QWidget {
    Q_OBJECT
  public:
    PointControls(AppModel& model, QWidget* parent = nullptr);

    edit_parts::WarningBox* leaveBox() const { return leave_; }
    QLabel* leaveSentence() const { return leaveSentence_; }
    look::PlainLabelButton* leaveButton() const { return leaveButton_; }
    QWidget* keepEditingButton() const { return keep_; }
    edit_parts::WarningBox* failureBox() const { return failure_; }
    QLabel* failureText() const { return failureText_; }
    edit_parts::NameRow* nameRow() const { return nameRow_; }
    edit_parts::SaveButton* saveButton() const { return save_; }
    look::PlainLabelButton* cancelButton() const { return cancel_; }

  private:
    void refresh();

    AppModel& model_;
    TrackEditing& edits_;
    edit_parts::WarningBox* leave_ = nullptr;
    QLabel* leaveSentence_ = nullptr;
    QWidget* keep_ = nullptr;
    look::PlainLabelButton* leaveButton_ = nullptr;
    edit_parts::WarningBox* failure_ = nullptr;
    QLabel* failureText_ = nullptr;
    edit_parts::NameRow* nameRow_ = nullptr;
    edit_parts::SaveButton* save_ = nullptr;
    look::PlainLabelButton* cancel_ = nullptr;
};

}  // namespace pathwright::app
