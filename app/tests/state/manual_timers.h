// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <set>

#include "platform/timers.h"

namespace pathwright::app::test {

/// Timers and a clock that move only when the test says so.
class ManualTimers final : public Timers {
  public:
    using Time = std::chrono::system_clock::time_point;

    explicit ManualTimers(Time start) : now_(start) {}
    std::unique_ptr<Timer> make() override;
    Time now() const { return now_; }
    /// Moves the clock on, firing every timer that falls due on the way, in order.
    void advance(std::chrono::milliseconds by);

  private:
    class One;
    struct Due {
        One* timer;
        std::uint64_t generation;
    };
    Time now_;
    std::multimap<Time, Due> due_;
    std::set<One*> live_;
    /// Never reused, so an entry of a destroyed timer cannot fire a new one at its address.
    std::uint64_t generations_ = 0;
    friend class One;
};

}  // namespace pathwright::app::test
