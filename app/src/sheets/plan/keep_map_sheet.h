// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAbstractButton>
#include <QString>
#include <QWidget>

#include "maps/planning_maps.h"

class QLabel;

namespace pathwright::app {

class AppModel;
class SheetBigButton;

/// One choice of the keep-map sheet: a round mark, a title and a note; the whole row takes
/// the click.
class KeepChoice : public QAbstractButton {
  public:
    KeepChoice(const QString& title, const QString& note, QWidget* parent = nullptr);
    void setOn(bool on);
    bool on() const { return on_; }
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QRect noteRect(int width) const;

    QString note_;
    bool on_ = false;
};

/// Asks once per map where its file should live: moved into the app's Maps folder (chosen at
/// first) or left where it is; NOT NOW leaves the question open.
class KeepMapSheet : public QWidget {
    Q_OBJECT
  public:
    KeepMapSheet(AppModel& model, const kit::PlanningMap& map, bool move = true,
                 QWidget* parent = nullptr);

    /// "Downloads is a folder that gets tidied." for a file under a folder path holding
    /// "/Downloads"; else empty.
    static QString placeNote(const std::string& path);
    /// "THE MAP FILE · 448 MB".
    static QString sizeLabel(std::int64_t bytes);
    /// The first choice's note: the file's folder and the app's Maps folder, "~" for home.
    static QString moveNote(const std::string& path);

    bool move() const { return move_; }
    void setMove(bool move);
    QLabel* introLabel() const { return intro_; }
    QLabel* sizeLabelWidget() const { return size_; }
    QLabel* fileBox() const { return file_; }
    QLabel* warningLabel() const { return warning_; }
    KeepChoice* moveChoice() const { return moveChoice_; }
    KeepChoice* leaveChoice() const { return leaveChoice_; }
    SheetBigButton* notNowButton() const { return notNow_; }
    SheetBigButton* mainButton() const { return main_; }

  private:
    void press();

    AppModel& model_;
    kit::PlanningMap map_;
    bool move_;
    bool pressed_ = false;
    QLabel* intro_ = nullptr;
    QLabel* size_ = nullptr;
    QLabel* file_ = nullptr;
    QLabel* warning_ = nullptr;
    KeepChoice* moveChoice_ = nullptr;
    KeepChoice* leaveChoice_ = nullptr;
    SheetBigButton* notNow_ = nullptr;
    SheetBigButton* main_ = nullptr;
};

}  // namespace pathwright::app
