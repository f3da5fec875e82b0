// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

#include "log/log_window.h"
#include "window/main_window.h"
#include "window/menus.h"
#include "window/window_actions.h"

namespace pathwright::app {

/// The program's two windows, one of each, by id: "main" and "log". The main window hides when
/// closed and comes back as it was; the log window goes when closed, its poll with it.
class AppWindows : public QObject {
  public:
    explicit AppWindows(WindowActions actions, Later later = timerLater());
    ~AppWindows() override;

    /// Shows the window of this id, made when none is open, raised and activated when one is;
    /// nullptr for an unknown id.
    QWidget* show(const QString& id);

    /// What the main window holds once made; a placeholder with the log button without it.
    void setMainContent(std::function<QWidget*()> make) { mainContent_ = std::move(make); }

    MainWindow* mainWindow() const { return main_; }
    LogWindow* logWindow() const { return log_; }
    const WindowActions& actions() const { return actions_; }

  private:
    WindowActions actions_;
    Later later_;
    MenuTargets targets_;
    std::function<QWidget*()> mainContent_;
    QPointer<MainWindow> main_;
    QPointer<LogWindow> log_;
};

}  // namespace pathwright::app
