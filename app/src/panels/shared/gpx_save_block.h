// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

#include "state/history/history_kinds.h"

class QLabel;

namespace pathwright::look {
class InkButton;
class PlainLabelButton;
}  // namespace pathwright::look

namespace pathwright::app {

class AppModel;
class ListNotice;

/// The where-to-save question for GPX of one place: what will be saved, one file or a file
/// each, CHOOSE WHERE… and CANCEL. Shown only while the question is open for its place.
class GPXSaveBlock : public QWidget {
    Q_OBJECT
  public:
    /// Inline: within a list, without the outer margin.
    GPXSaveBlock(AppModel& model, GPXSavePlace place, bool inline_, QWidget* parent = nullptr);

    GPXSavePlace place() const { return place_; }
    QString titleText() const;
    QString noteText() const;
    look::PlainLabelButton* oneFileButton() const { return oneFile_; }
    look::PlainLabelButton* eachButton() const { return each_; }
    look::InkButton* chooseButton() const { return choose_; }
    look::PlainLabelButton* cancelButton() const { return cancel_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void refresh();

    AppModel& model_;
    GPXSavePlace place_;
    QLabel* title_ = nullptr;
    QLabel* note_ = nullptr;
    look::PlainLabelButton* oneFile_ = nullptr;
    look::PlainLabelButton* each_ = nullptr;
    look::InkButton* choose_ = nullptr;
    look::PlainLabelButton* cancel_ = nullptr;
};

/// The note after GPX files were saved from its place, with SHOW for the files; a failure in
/// the signal colour. Shown only while the last save was for its place.
class GPXSavedNotice : public QWidget {
    Q_OBJECT
  public:
    GPXSavedNotice(AppModel& model, GPXSavePlace place, QWidget* parent = nullptr);
    ListNotice* notice() const { return notice_; }

  private:
    void refresh();

    AppModel& model_;
    GPXSavePlace place_;
    ListNotice* notice_ = nullptr;
};

}  // namespace pathwright::app
