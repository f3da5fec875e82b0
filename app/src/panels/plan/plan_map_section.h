// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "maps/planning_maps.h"

namespace pathwright::look {
class InkButton;
class PlainLabelButton;
}  // namespace pathwright::look

namespace pathwright::app {

class AppModel;
class PlanLabel;
class PlanMapMenu;

/// Names the map to plan on under the trips list: where its file lies, whether the planner
/// can read it, KEEP IT… while the keep question is open, the menu of other maps and REMOVE.
class PlanMapSection : public QWidget {
    Q_OBJECT
  public:
    PlanMapSection(AppModel& model, const kit::PlanningMap& map, QWidget* parent = nullptr);

    const kit::PlanningMap& map() const { return map_; }
    /// The note under the path, empty for a map that can be planned on.
    static QString unusableNote(std::optional<kit::PlanningMaps::Unusable> why);
    /// The remove alert's message.
    static QString removeMessage(const kit::PlanningMap& map);

    PlanLabel* nameLabel() const { return name_; }
    PlanLabel* pathLabel() const { return path_; }
    PlanLabel* noteLabel() const { return note_; }
    look::InkButton* keepButton() const { return keep_; }
    PlanMapMenu* menu() const { return menu_; }
    look::PlainLabelButton* removeButton() const { return remove_; }
    /// The remove alert while it is up.
    QMessageBox* alert() const { return alert_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void confirmRemove();

    AppModel& model_;
    kit::PlanningMap map_;
    PlanLabel* name_ = nullptr;
    PlanLabel* path_ = nullptr;
    PlanLabel* note_ = nullptr;
    look::InkButton* keep_ = nullptr;
    PlanMapMenu* menu_ = nullptr;
    look::PlainLabelButton* remove_ = nullptr;
    QPointer<QMessageBox> alert_;
};

}  // namespace pathwright::app
