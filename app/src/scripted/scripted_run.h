// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "main/main_loop.h"

namespace pathwright::app {

class AppModel;

/// How long one turn of a settle lasts, and when a wait gives up.
struct RunPace {
    std::chrono::milliseconds turn{100};
    std::chrono::milliseconds limit{std::chrono::minutes(10)};
};

/// What the scripted runs (--snapshot, --selftest, --plantest) share: their check lines, the wait
/// until the app state is idle, the wait for one operation of their own and their clean-up.
class ScriptedRun {
  public:
    ScriptedRun() = delete;
    using Args = std::vector<std::string>;

    /// A wait that went on past its limit; its text says what was waited for. The run ends with
    /// an "error: " line and status 1 instead of stalling whoever started it.
    class TimedOut : public std::runtime_error {
      public:
        using std::runtime_error::runtime_error;
    };

    using Pace = RunPace;

    /// The check lines of a test run and its failure count.
    class Checks {
      public:
        explicit Checks(std::ostream& out);
        /// "PASS  " or "FAIL  " + text on a line of its own; a false value counts as a failure.
        /// Gives the value, so a run may skip what depends on it.
        bool check(bool ok, std::string_view text);
        /// A failure that is no comparison (an operation of the run's own threw).
        void fail(std::string_view text);
        /// A plain line of what the run found, with no verdict.
        void info(std::string_view text);
        /// The head of a group of checks, after one empty line.
        void section(std::string_view text);
        std::int64_t failures() const { return failures_; }
        /// 0 when nothing failed, else 1.
        int status() const { return failures_ > 0 ? 1 : 0; }

      private:
        std::ostream& out_;
        std::int64_t failures_ = 0;
    };

    /// Turns the event loop, at least once and waiting on events between turns, until no result
    /// is on its way to the main thread, the model has no busy text and `idle` holds; gives the
    /// number of turns. Looks again each `pace.turn` without an event. Throws TimedOut (naming
    /// `what`) past the limit.
    static std::int64_t settle(const AppModel& model, const std::function<bool()>& idle,
                               std::string_view what, Pace pace = {});

    /// MainLoop::wait with the limit of `pace`: past it, TimedOut naming `what`.
    template <class T>
    static T wait(std::string_view what, std::function<void(MainLoop::Completion<T>)> body,
                  Pace pace = {});

    /// Looks at `ready` on the main thread every `every` until it holds or `looks` looks have
    /// been taken; ends either way.
    static void poll(const std::function<bool()>& ready, int looks,
                     std::chrono::milliseconds every);

    /// Clean-up steps run in the reverse order of their adding, when the run ends however it
    /// ends (also after an early stop or a thrown failure). A step that fails is passed over.
    class Deferred {
      public:
        Deferred() = default;
        Deferred(const Deferred&) = delete;
        Deferred& operator=(const Deferred&) = delete;
        ~Deferred();
        void add(std::function<void()> step);
        /// Removes the file or folder (all of it) at the end.
        void remove(std::filesystem::path path);

      private:
        std::vector<std::function<void()>> steps_;
    };
};

template <class T>
T ScriptedRun::wait(std::string_view what, std::function<void(MainLoop::Completion<T>)> body,
                    Pace pace) {
    std::string text = "waited " + std::to_string(pace.limit.count() / 1000) + " s for " +
                       std::string(what) + "; giving up";
    return MainLoop::wait<T>([body = std::move(body), text, pace](MainLoop::Completion<T> done) {
        // The first of the two to end wins; a later end does nothing to a completed wait.
        QTimer::singleShot(pace.limit, QCoreApplication::instance(),
                           [done, text] { done.fail(std::make_exception_ptr(TimedOut(text))); });
        body(done);
    });
}

}  // namespace pathwright::app
