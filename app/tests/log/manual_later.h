// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QPointer>
#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

#include "log/log_window.h"

namespace pathwright::app::test {

/// A clock turned by hand: jobs wait until advance() passes their time, then run in time order
/// (a job's own new jobs included), unless their context is gone.
class ManualLater {
  public:
    Later later() {
        return [this](std::chrono::milliseconds delay, QObject* context,
                      std::function<void()> job) {
            jobs_.push_back({now_ + delay, order_++, QPointer<QObject>(context), std::move(job)});
        };
    }

    void advance(std::chrono::milliseconds by) {
        const auto until = now_ + by;
        while (true) {
            auto next =
                std::min_element(jobs_.begin(), jobs_.end(), [](const Job& a, const Job& b) {
                    return a.due != b.due ? a.due < b.due : a.order < b.order;
                });
            if (next == jobs_.end() || next->due > until) break;
            Job job = std::move(*next);
            jobs_.erase(next);
            now_ = job.due;
            if (job.context) job.run();
        }
        now_ = until;
    }

  private:
    struct Job {
        std::chrono::milliseconds due;
        long order;
        QPointer<QObject> context;
        std::function<void()> run;
    };
    std::chrono::milliseconds now_{0};
    long order_ = 0;
    std::vector<Job> jobs_;
};

}  // namespace pathwright::app::test
