// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

namespace pathwright::app {

class AppModel;
class TrackEditing;
class ListNotice;

/// The note after a saved change or point edit, with the button that trashes the originals.
class ChangeDoneNote : public QWidget {
    Q_OBJECT
  public:
    ChangeDoneNote(AppModel& model, QWidget* parent = nullptr);
    ListNotice* notice() const { return notice_; }

  private:
    void refresh();

    AppModel& model_;
    TrackEditing& edits_;
    ListNotice* notice_;
};

}  // namespace pathwright::app
