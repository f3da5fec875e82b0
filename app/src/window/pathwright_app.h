// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QApplication>
#include <QObject>
#include <QStringList>
#include <string>
#include <vector>

#include "log/log_window.h"
#include "window/app_windows.h"
#include "window/single_instance.h"
#include "window/window_actions.h"

namespace pathwright::app {

/// The windowed program on its QApplication: the two windows, files handed to it, quitting
/// after the last window closes, and the clean-up at quit.
class PathwrightApp : public QObject {
  public:
    PathwrightApp(QApplication& application, WindowActions actions, Later later = timerLater());
    ~PathwrightApp() override;

    /// Shows the main window and hands it the files the program was started with.
    void start(const QStringList& paths);
    /// Files opened from the file manager or handed over by a second start: one call of the
    /// open action with all of them, and the main window in front.
    void openPaths(const QStringList& paths);

    AppWindows& windows() { return windows_; }

    /// The windowed program for the process, given the files to open (absolute paths): runs
    /// the event loop and gives its status, or 0 at once when another start took the files.
    /// A display Qt can open: a platform chosen by QT_QPA_PLATFORM, an X or a Wayland one.
    static bool displayAvailable();

    static int run(int argc, char** argv, const std::vector<std::string>& files,
                   WindowActions actions);

  private:
    AppWindows windows_;
};

}  // namespace pathwright::app
