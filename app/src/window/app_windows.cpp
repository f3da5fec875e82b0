// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/app_windows.h"

#include <QApplication>
#include <QMenuBar>

namespace pathwright::app {
namespace {

// Makes each window when its id is first asked for, keeps it in a QPointer and gives the same one
// back while it lives, restored if minimised, shown and raised. The menus get callbacks into this
// object and a pointer to its actions_, so both must stay in place while the menus are in use.
void bringToFront(QWidget* window) {
    if (window->isMinimized()) window->showNormal();
    window->show();
    window->raise();
    window->activateWindow();
}

}  // namespace

AppWindows::AppWindows(WindowActions actions, Later later)
    : actions_(std::move(actions)), later_(std::move(later)) {
    targets_.actions = &actions_;
    targets_.openLog = [this] { show(QStringLiteral("log")); };
    targets_.quit = [] { QCoreApplication::quit(); };
}

AppWindows::~AppWindows() {
    // The windows are made without a parent, so they are deleted here. A closed log window has
    // already deleted itself and its QPointer reads null.
    delete log_;
    delete main_;
}

QWidget* AppWindows::show(const QString& id) {
    if (id == QLatin1String("main")) {
        if (!main_) {
            main_ = new MainWindow;
            main_->prepareFirstPaint();
            buildMenus(*main_->menuBar(), targets_);
            // Filled before it shows, so the first frame is the real one, laid out once.
            main_->setContent(mainContent_ ? mainContent_()
                                           : makePlaceholderContent(targets_.openLog));
        }
        bringToFront(main_);
        return main_;
    }
    if (id == QLatin1String("log")) {
        if (!log_) {
            log_ = new LogWindow(later_);
            log_->setAttribute(Qt::WA_DeleteOnClose);
        }
        bringToFront(log_);
        return log_;
    }
    return nullptr;
}

}  // namespace pathwright::app
