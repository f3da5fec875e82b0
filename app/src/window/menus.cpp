// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/menus.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <array>
#include <filesystem>
#include <string>
#include <system_error>

#include "log/app_log.h"
#include "log/build_info.h"
#include "platform/desktop.h"
#include "support/app_folders.h"

namespace pathwright::app {
namespace {

void call(const std::function<void()>& action) {
    if (action) action();
}

// The kit's site address (a build setting), shown by its host.
const std::string websiteHost =
    QUrl(QString::fromStdString(kit::BuildInfo::website())).host().toStdString();

const std::array<MenuItem, 10> items{{
    {"Pathwright", "Settings\u2026", "Ctrl+,",
     [](const MenuTargets& t) { call(t.actions->showSettings); }},
    {"Pathwright", "Quit", "Ctrl+Q", [](const MenuTargets& t) { call(t.quit); }},
    {"File", "Open GPX\u2026", "Ctrl+O",
     [](const MenuTargets& t) { call(t.actions->chooseFiles); }},
    {"File", "Read the GPS Again", "Ctrl+R",
     [](const MenuTargets& t) { call(t.actions->refreshDevice); }},
    {"File", nullptr, "", nullptr},
    {"File", "Show Track History in the File Manager", "",
     [](const MenuTargets& t) { call(t.actions->showHistoryFolder); }},
    {"File", "Show Backups in the File Manager", "",
     [](const MenuTargets&) { showBackupsFolder(); }},
    {"Help", "Show Log\u2026", "", [](const MenuTargets& t) { call(t.openLog); }},
    {"Help", "What's New\u2026", "", [](const MenuTargets& t) { call(t.actions->showWhatsNew); }},
    {"Help", websiteHost.c_str(), "", [](const MenuTargets&) { openWebsite(); }},
}};

}  // namespace

QUrl websiteUrl() { return QUrl(QString::fromStdString(kit::BuildInfo::website() + "/")); }

std::span<const MenuItem> menuItems() { return items; }

void buildMenus(QMenuBar& bar, const MenuTargets& targets) {
    QMenu* menu = nullptr;
    for (const MenuItem& item : items) {
        if (!menu || menu->title() != QString::fromUtf8(item.menu))
            menu = bar.addMenu(QString::fromUtf8(item.menu));
        if (!item.title) {
            menu->addSeparator();
            continue;
        }
        QAction* action = menu->addAction(QString::fromUtf8(item.title));
        if (*item.shortcut) action->setShortcut(QKeySequence(QString::fromUtf8(item.shortcut)));
        // Shortcuts work while either window is in front, as a menu bar's would.
        action->setShortcutContext(Qt::ApplicationShortcut);
        QObject::connect(action, &QAction::triggered, &bar,
                         [run = item.run, &targets] { run(targets); });
    }
    // A hidden menu's first resize, still pending, reaches it when the window's shadows are drawn
    // for its first frame, and it measures every item for nothing: a menu is measured and sized
    // again when it opens, and that resize is sent as it shows.
    for (QMenu* hidden : bar.findChildren<QMenu*>())
        hidden->setAttribute(Qt::WA_PendingResizeEvent, false);
}

void showBackupsFolder() {
    const std::filesystem::path folder = kit::AppFolders::backups();
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error)
        kit::AppLog::error("could not make the Backups folder " + folder.string() + ": " +
                           error.message());
    if (!Desktop::current().openUrl(QUrl::fromLocalFile(QString::fromStdString(folder.string()))))
        kit::AppLog::error("the file manager did not open the Backups folder " + folder.string());
}

void openWebsite() {
    const QUrl url = websiteUrl();
    if (!Desktop::current().openUrl(url))
        kit::AppLog::error("the browser did not open " + url.toString().toStdString());
}

}  // namespace pathwright::app
