// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QUrl>
#include <functional>

namespace pathwright::app {

/// What the menus and the hand-over of files ask of the app state. Each starts as a no-op that
/// logs what was asked, so the windows work before the app state is joined to them.
struct WindowActions {
    /// Files for the list to send (GPX) or the maps to send, all in one call, in the order given.
    std::function<void(const QList<QUrl>&)> open;
    /// The open panel for GPX files or a map.
    std::function<void()> chooseFiles;
    /// A new read of the GPS, unless one is under way.
    std::function<void()> refreshDevice;
    /// The settings sheet of the main window.
    std::function<void()> showSettings;
    /// The what's-new sheet with every release note up to the running version.
    std::function<void()> showWhatsNew;
    /// The track history's folder in the file manager.
    std::function<void()> showHistoryFolder;
    /// Removes the scratch folders of maps unpacked for sending; runs at quit.
    std::function<void()> removeScratch;

    /// Every action a no-op that notes its name in the log.
    static WindowActions loggingDefaults();
};

}  // namespace pathwright::app
