// SPDX-License-Identifier: GPL-3.0-or-later
#include "manual_timers.h"

namespace pathwright::app::test {

// Queues each start as an entry on the shared clock, and advance works through the entries in time
// order. Each start and stop takes a new generation number, so an older entry no longer matches
// and does nothing when it falls due. A timer must not outlive its ManualTimers, whose set of live
// timers it edits when destroyed.
class ManualTimers::One final : public Timer {
  public:
    explicit One(ManualTimers& owner) : owner_(owner) { owner_.live_.insert(this); }
    ~One() override { owner_.live_.erase(this); }
    void start(std::chrono::milliseconds interval, bool repeating,
               std::function<void()> fire) override {
        stop();
        interval_ = interval;
        repeating_ = repeating;
        fire_ = std::move(fire);
        active_ = true;
        generation_ = ++owner_.generations_;
        owner_.due_.emplace(owner_.now_ + interval_, Due{this, generation_});
    }
    void stop() override {
        active_ = false;
        generation_ = ++owner_.generations_;
    }
    bool active() const override { return active_; }

    void fired(std::uint64_t generation) {
        if (!active_ || generation != generation_) return;
        // Queued before the callback runs, so a stop inside the callback makes this entry stale
        // too.
        if (repeating_)
            owner_.due_.emplace(owner_.now_ + interval_, Due{this, generation_});
        else
            active_ = false;
        // A copy, because the callback may restart or destroy this timer and with it fire_.
        auto fire = fire_;
        fire();
    }

  private:
    ManualTimers& owner_;
    std::chrono::milliseconds interval_{};
    bool repeating_ = false;
    bool active_ = false;
    std::uint64_t generation_ = 0;
    std::function<void()> fire_;
};

std::unique_ptr<Timer> ManualTimers::make() { return std::make_unique<One>(*this); }

void ManualTimers::advance(std::chrono::milliseconds by) {
    const Time until = now_ + by;
    while (!due_.empty() && due_.begin()->first <= until) {
        auto [when, due] = *due_.begin();
        // Taken out before firing, since the callback may queue further entries, which still fire
        // in this call if due by then.
        due_.erase(due_.begin());
        now_ = when;
        // Entries of a stopped or destroyed timer are stale.
        if (live_.contains(due.timer)) due.timer->fired(due.generation);
    }
    now_ = until;
}

}  // namespace pathwright::app::test
