// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/timers.h"

#include <QTimer>

namespace pathwright::app {
namespace {

// Puts a QTimer behind the Timer interface, one for each object made; the QTimer is a member, so
// it stops when its owner is destroyed.
class QtTimer final : public Timer {
  public:
    void start(std::chrono::milliseconds interval, bool repeating,
               std::function<void()> fire) override {
        // Drops the callback of an earlier start; otherwise both would run at each timeout.
        timer_.disconnect();
        timer_.setSingleShot(!repeating);
        QObject::connect(&timer_, &QTimer::timeout, [fire = std::move(fire)] { fire(); });
        timer_.start(interval);
    }
    void stop() override { timer_.stop(); }
    bool active() const override { return timer_.isActive(); }

  private:
    QTimer timer_;
};

}  // namespace

std::unique_ptr<Timer> QtTimers::make() { return std::make_unique<QtTimer>(); }

}  // namespace pathwright::app
