// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "call/handles.h"

namespace pathwright::bridge::call {

/// Where a call running on one thread waits for the test on another: the call arrives and waits;
/// the test waits for it to arrive, does what it must meanwhile and lets it go on. Only the first
/// arrival waits.
class Meeting {
  public:
    void arrive() {
        std::unique_lock hold(mutex_);
        if (arrived_) return;
        arrived_ = true;
        changed_.notify_all();
        changed_.wait(hold, [this] { return goOn_; });
    }
    void waitForArrival() {
        std::unique_lock hold(mutex_);
        changed_.wait(hold, [this] { return arrived_; });
    }
    void letGo() {
        {
            std::lock_guard hold(mutex_);
            goOn_ = true;
        }
        changed_.notify_all();
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool arrived_ = false;
    bool goOn_ = false;
};

/// Stops the first call that finds its object, while it holds it, until the test lets it go on,
/// so a close can be made while that call runs. One at a time.
class HeldPause {
  public:
    HeldPause() {
        current().store(&meeting_);
        setHeldHookForTests(&reached);
    }
    ~HeldPause() {
        meeting_.letGo();
        setHeldHookForTests(nullptr);
        current().store(nullptr);
    }
    HeldPause(const HeldPause&) = delete;
    HeldPause& operator=(const HeldPause&) = delete;

    void waitUntilHeld() { meeting_.waitForArrival(); }
    void letGo() { meeting_.letGo(); }

  private:
    static std::atomic<Meeting*>& current() {
        static std::atomic<Meeting*> meeting{nullptr};
        return meeting;
    }
    static void reached(std::uintptr_t) {
        if (Meeting* meeting = current().load()) meeting->arrive();
    }
    Meeting meeting_;
};

}  // namespace pathwright::bridge::call
