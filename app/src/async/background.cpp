// SPDX-License-Identifier: GPL-3.0-or-later
#include "async/background.h"

#include "log/app_log.h"

namespace pathwright::app {

QThreadPool& Background::pool() {
    // Never destroyed: a task finishing while the process ends may still post or start another,
    // and a pool torn down among the other statics would take it with freed state.
    static QThreadPool* tasks = new QThreadPool;
    return *tasks;
}

void Background::logFault(const kit::TaskFailure& failure) noexcept {
    try {
        kit::AppLog::error("background: " + failure.line());
    } catch (...) {
        // The failure still reaches the caller as a value.
    }
}

void Background::start(std::function<void()> job) {
    pool().start([job = std::move(job)] {
        // A pool thread must never end the program: what the posting throws (memory) stops here.
        MainThread::guarded("a background task", job);
    });
}

}  // namespace pathwright::app
