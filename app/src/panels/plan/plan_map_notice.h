// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QWidget>

#include "maps/planning_maps.h"

namespace pathwright::app {

class AppModel;

/// What the plan tab says about the map to plan on under the trips list or the open trip's
/// head: its file has gone, the keep question (with a trip open), no map at all, or nothing.
/// It follows the app state, once per turn of the event loop after a change of the plan.
class PlanMapNotice : public QWidget {
    Q_OBJECT
  public:
    enum class State { none, gone, keep, noMap };

    PlanMapNotice(AppModel& model, QWidget* parent = nullptr);

    /// What the notice shows for the app state now.
    static State state(const AppModel& model);
    State shown() const { return shown_; }

    /// The gone notice's text after the file name, and the keep notice's sentence.
    static QString goneText(const kit::PlanningMap& map);
    static QString keepText(const kit::PlanningMap& map);

    /// Builds the notice again when what it shows has changed.
    void refresh();

  private:
    QWidget* goneNotice(const kit::PlanningMap& map);
    QWidget* keepNotice(const kit::PlanningMap& map);
    QWidget* noMapCard();

    AppModel& model_;
    State shown_ = State::none;
    std::optional<kit::PlanningMap> shownMap_;
    bool built_ = false;
    bool pending_ = false;
    QWidget* body_ = nullptr;
};

}  // namespace pathwright::app
