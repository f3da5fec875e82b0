// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace pathwright::app {

/// One timer on the main thread; stopping or destroying it cancels what it would still run.
class Timer {
  public:
    virtual ~Timer() = default;
    /// Runs `fire` after `interval`, and again every `interval` when repeating.
    virtual void start(std::chrono::milliseconds interval, bool repeating,
                       std::function<void()> fire) = 0;
    virtual void stop() = 0;
    virtual bool active() const = 0;
};

/// Makes timers: QTimer in the program, a manual clock in tests.
class Timers {
  public:
    virtual ~Timers() = default;
    virtual std::unique_ptr<Timer> make() = 0;
};

/// Timers on QTimer, for the program.
class QtTimers final : public Timers {
  public:
    std::unique_ptr<Timer> make() override;
};

}  // namespace pathwright::app
