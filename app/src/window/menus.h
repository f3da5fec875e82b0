// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QUrl>
#include <functional>
#include <span>

#include "window/window_actions.h"

class QMenuBar;

namespace pathwright::app {

/// What a menu item reaches: the app state's actions and the windows.
struct MenuTargets {
    const WindowActions* actions = nullptr;
    std::function<void()> openLog;
    std::function<void()> quit;
};

/// One line of the menu bar: its menu, its title (none for a separator), its shortcut (none for
/// "") and what it does.
struct MenuItem {
    const char* menu;
    const char* title;
    const char* shortcut;
    void (*run)(const MenuTargets&);
};

/// The web site the Help menu's last item opens, its host being the item's title.
QUrl websiteUrl();

/// The menu bar's items, menu by menu, in order.
std::span<const MenuItem> menuItems();

/// Fills the bar from the table; the actions call into `targets`, which must outlive the bar.
void buildMenus(QMenuBar& bar, const MenuTargets& targets);

/// "Show Backups in the File Manager": makes the Backups folder and opens it, logging what fails.
void showBackupsFolder();

/// Opens the web site in the browser, logging a failure.
void openWebsite();

}  // namespace pathwright::app
