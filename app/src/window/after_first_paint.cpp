// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/after_first_paint.h"

#include <QCoreApplication>
#include <QTimer>
#include <chrono>
#include <utility>
#include <vector>

#include "async/main_thread.h"

namespace pathwright::app {
namespace {

// The longest the jobs wait for a paint that may never come.
constexpr std::chrono::seconds paintWaitLimit{3};

struct Held {
    bool waiting = false;
    bool limitSet = false;
    std::vector<std::function<void()>> jobs;
};

Held& held() {
    static Held state;
    return state;
}

}  // namespace

void AfterFirstPaint::run(std::function<void()> job) {
    if (!job) return;
    if (held().waiting) {
        held().jobs.push_back(std::move(job));
        return;
    }
    MainThread::guarded("start-up work after the first paint", job);
}

void AfterFirstPaint::expect() {
    held().waiting = true;
    // Called again once the application is there, when the first call came before it.
    if (held().limitSet) return;
    auto* application = QCoreApplication::instance();
    if (!application) return;
    held().limitSet = true;
    QTimer::singleShot(paintWaitLimit, application, [] { painted(); });
}

void AfterFirstPaint::painted() {
    if (!held().waiting) return;
    held().waiting = false;
    held().limitSet = false;
    auto jobs = std::move(held().jobs);
    held().jobs.clear();
    for (auto& job : jobs) MainThread::guarded("start-up work after the first paint", job);
}

bool AfterFirstPaint::waiting() { return held().waiting; }

}  // namespace pathwright::app
