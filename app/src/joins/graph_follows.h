// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "state/app_records.h"

namespace pathwright::app {

class AppModel;

/// Rebuilds the graph when what it is drawn from changes: the selection, the tab, whether the
/// graph is open, the history, the planned line's ends on PLAN, and whether a Garmin map is
/// drawn. One refresh per value that changed, and one when the window first shows.
class GraphFollows : public QObject {
    Q_OBJECT
  public:
    using Refresh = std::function<void(AppModel&)>;

    /// `refresh` empty: the refreshGraph call of the view slots.
    explicit GraphFollows(AppModel& model, Refresh refresh = {}, QObject* parent = nullptr);

    /// The window is shown for the first time: one refresh.
    void firstShown();

    /// The planned line's key on PLAN: trip id, point count, first latitude, last longitude.
    static std::string planKey(const AppModel& model);

  private:
    struct Watched {
        std::set<Selection> selection;
        Tab tab = Tab::toSend;
        bool graphOpen = false;
        std::vector<std::string> history;
        std::string planKey;
        bool noGarminTiles = true;
    };
    Watched read() const;
    void check();
    void refresh();

    AppModel& model_;
    Refresh refresh_;
    Watched last_;
    bool shown_ = false;
};

}  // namespace pathwright::app
