// SPDX-License-Identifier: GPL-3.0-or-later
#include "async/main_thread.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <string>

#include "log/app_log.h"
#include "support/task_failure.h"

namespace pathwright::app {

bool MainThread::isCurrent() {
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

bool MainThread::guarded(std::string_view name, const std::function<void()>& f) noexcept {
    try {
        f();
        return true;
    } catch (...) {
        try {
            kit::AppLog::error(kit::TaskFailure::caught(std::string(name)).line());
        } catch (...) {
            // Nothing more can be said; the event loop goes on.
        }
        return false;
    }
}

void MainThread::send(std::function<void()> job) {
    // Posted to the application object, which lives as long as the loop; the receiver is checked
    // on arrival, on the main thread, where it can be checked safely.
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    QMetaObject::invokeMethod(app, std::move(job), Qt::QueuedConnection);
}

}  // namespace pathwright::app
