// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAbstractButton>
#include <QFrame>
#include <QPointer>
#include <vector>

class QCheckBox;
class QPushButton;

namespace pathwright::app {
class AppModel;
}

namespace pathwright::map {

/// The list of place kinds under SHOW: a tick box per category of the drawn Garmin map, and
/// All / None. A popup: a click outside closes it.
class PlaceFilterList : public QFrame {
    Q_OBJECT
  public:
    PlaceFilterList(app::AppModel& model, QWidget* parent = nullptr);
    const std::vector<QCheckBox*>& boxes() const { return boxes_; }
    QPushButton* allButton() const { return all_; }
    QPushButton* noneButton() const { return none_; }

  private:
    void refresh();

    app::AppModel& model_;
    std::vector<QCheckBox*> boxes_;
    QPushButton* all_ = nullptr;
    QPushButton* none_ = nullptr;
};

/// SHOW among the window's map buttons: opens and closes the list of the kinds of place the
/// drawn map shows.
class PlaceFilterButton : public QAbstractButton {
    Q_OBJECT
  public:
    PlaceFilterButton(app::AppModel& model, QWidget* parent = nullptr);
    /// The open list, or null while it is closed.
    PlaceFilterList* list() const { return list_; }
    bool open() const { return list_ && list_->isVisible(); }
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void toggle();

    app::AppModel& model_;
    QPointer<PlaceFilterList> list_;
};

}  // namespace pathwright::map
