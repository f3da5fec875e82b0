// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

class QLabel;

namespace pathwright::look {
class InkButton;
class PlainLabelButton;
}  // namespace pathwright::look

namespace pathwright::app {

class AppModel;
class DeleteBar;
class GPXSaveBlock;
class GPXSavedNotice;

/// The footer of ON THE GPS: quick ticks, SAVE AS GPX, the save question and its note, the
/// note on the unit's own files, RE-SEND for skipped routes, what deleting does, the delete bar.
class DeleteControls : public QWidget {
    Q_OBJECT
  public:
    /// The opacity EVERYTHING and the save button are drawn at while they have nothing to do.
    static constexpr double idleOpacity = 0.35;

    explicit DeleteControls(AppModel& model, QWidget* parent = nullptr);

    look::PlainLabelButton* allTracks() const { return allTracks_; }
    look::PlainLabelButton* leftovers() const { return leftovers_; }
    look::PlainLabelButton* everything() const { return everything_; }
    look::PlainLabelButton* untickAll() const { return untick_; }
    look::PlainLabelButton* saveButton() const { return save_; }
    QLabel* protectedNote() const { return protected_; }
    look::InkButton* resendButton() const { return resend_; }
    QWidget* resendRow() const { return resendRow_; }
    QLabel* deleteNote() const { return note_; }
    DeleteBar* bar() const { return bar_; }
    GPXSaveBlock* saveBlock() const { return saveBlock_; }
    GPXSavedNotice* savedNotice() const { return savedNotice_; }

    /// The number of the unit's files that hold a ticked item (what SAVE … AS GPX saves).
    static std::size_t tickedFiles(const AppModel& model);

  private:
    void refresh();

    AppModel& model_;
    look::PlainLabelButton* allTracks_;
    look::PlainLabelButton* leftovers_;
    look::PlainLabelButton* everything_;
    look::PlainLabelButton* untick_;
    look::PlainLabelButton* save_;
    GPXSaveBlock* saveBlock_;
    GPXSavedNotice* savedNotice_;
    QLabel* protected_;
    QWidget* resendRow_;
    look::InkButton* resend_;
    QLabel* note_;
    DeleteBar* bar_;
};

}  // namespace pathwright::app
