// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QString>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "state/app_records.h"

class QMimeData;

namespace pathwright::app {

class AppModel;
class ContentView;

/// What a drop does on a tab: the calls it makes, each with its files in the order dropped.
struct DropPlan {
    std::optional<std::vector<std::filesystem::path>> addToHistory;
    std::optional<std::filesystem::path> addPlanMap;
    std::optional<std::vector<std::filesystem::path>> open;

    /// HISTORY keeps everything; PLAN takes the first map to plan on and opens the rest; the
    /// other tabs open everything.
    static DropPlan forTab(Tab tab, const std::vector<std::filesystem::path>& files,
                           const std::function<bool(const std::filesystem::path&)>& isMap);
    /// A map bundle or map folder, or a file whose extension is "img" in any case.
    static bool isMap(const std::filesystem::path& file);
};

/// Makes the content view take files dropped on it: it lights the highlight while a drag that
/// holds files is over the window and hands a drop's local files to the app state by the tab
/// shown when the drop lands.
class DropTarget : public QObject {
    Q_OBJECT
  public:
    DropTarget(ContentView& view, AppModel& model);

    /// Whether a drag carries at least one local file.
    static bool holdsFiles(const QMimeData& data);
    /// The local files of a drop in their order; an address that is no local file is logged and
    /// left out.
    static std::vector<std::filesystem::path> localFiles(const QMimeData& data);
    /// Runs the tab's plan on the app state.
    static void hand(AppModel& model, const std::vector<std::filesystem::path>& files);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    ContentView& view_;
    AppModel& model_;
};

/// The whole window darkened while files are dragged over it, saying what a drop will do; it
/// takes no mouse events.
class DropHighlight : public QWidget {
  public:
    DropHighlight(AppModel& model, QWidget* parent);

    /// The line under "DROP TO ADD" on the tab.
    static QString line(Tab tab);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    AppModel& model_;
};

}  // namespace pathwright::app
