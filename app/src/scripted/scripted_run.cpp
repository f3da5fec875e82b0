// SPDX-License-Identifier: GPL-3.0-or-later
#include "scripted/scripted_run.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <ostream>
#include <system_error>

#include "async/pending_deliveries.h"
#include "state/app_model.h"

namespace pathwright::app {
namespace {

void turnFor(std::chrono::milliseconds span) {
    QEventLoop turn;
    QTimer::singleShot(span, &turn, &QEventLoop::quit);
    turn.exec();
}

std::string seconds(std::chrono::milliseconds span) {
    const auto whole = std::chrono::duration_cast<std::chrono::seconds>(span).count();
    return std::to_string(whole) + " s";
}

}  // namespace

ScriptedRun::Checks::Checks(std::ostream& out) : out_(out) {}

bool ScriptedRun::Checks::check(bool ok, std::string_view text) {
    out_ << (ok ? "PASS  " : "FAIL  ") << text << '\n' << std::flush;
    if (!ok) ++failures_;
    return ok;
}

void ScriptedRun::Checks::fail(std::string_view text) { check(false, text); }

void ScriptedRun::Checks::info(std::string_view text) { out_ << text << '\n' << std::flush; }

void ScriptedRun::Checks::section(std::string_view text) {
    out_ << '\n' << text << '\n' << std::flush;
}

std::int64_t ScriptedRun::settle(const AppModel& model, const std::function<bool()>& idle,
                                 std::string_view what, Pace pace) {
    const QDeadlineTimer deadline(pace.limit);
    const auto quiet = [&] {
        return PendingDeliveries::count() == 0 && !model.working() && (!idle || idle());
    };
    // Woken by each delivery; the timer only looks again now and then for a condition that no
    // delivery brings about (a timer of the model's).
    QTimer look;
    look.start(pace.turn);
    std::int64_t turns = 0;
    for (;;) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        ++turns;
        // Twice quiet: what the last delivery posted in turn has run too.
        if (quiet()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            if (quiet()) return turns;
        }
        if (deadline.hasExpired())
            throw TimedOut("waited " + seconds(pace.limit) + " for " + std::string(what) +
                           "; giving up");
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
}

void ScriptedRun::poll(const std::function<bool()>& ready, int looks,
                       std::chrono::milliseconds every) {
    for (int look = 0; look < looks; ++look) {
        if (ready()) return;
        turnFor(every);
    }
}

ScriptedRun::Deferred::~Deferred() {
    for (auto step = steps_.rbegin(); step != steps_.rend(); ++step) {
        try {
            (*step)();
        } catch (...) {
            // A scratch file that cannot be removed stays; the run's outcome does not change.
        }
    }
}

void ScriptedRun::Deferred::add(std::function<void()> step) { steps_.push_back(std::move(step)); }

void ScriptedRun::Deferred::remove(std::filesystem::path path) {
    add([path = std::move(path)] {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    });
}

}  // namespace pathwright::app
