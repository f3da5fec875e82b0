// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <cstdint>
#include <memory>
#include <stop_token>
#include <string>
#include <utility>

#include "async/background.h"

namespace pathwright::app {

/// One background task of a kind at a time (planning, place search, place index, graph): a newer
/// start asks the older task to stop and drops its result. Used on the main thread.
class LatestTask {
  public:
    explicit LatestTask(std::string name) : name_(std::move(name)) {}
    /// Asks the running task to stop; its result is dropped.
    ~LatestTask() { cancel(); }
    LatestTask(const LatestTask&) = delete;
    LatestTask& operator=(const LatestTask&) = delete;

    /// Starts work(stop token) on the pool; done gets its value on the main thread unless a newer
    /// start, a cancel or the end of this object or of the context came first.
    template <class F, class Done>
    void start(QObject* context, F work, Done done);

    /// Asks the running task to stop and drops its result.
    void cancel() {
        stop_.request_stop();
        ++*latest_;
    }

  private:
    std::string name_;
    std::stop_source stop_;
    /// The number of the newest start; the deliveries hold it to know whether they are still it.
    std::shared_ptr<std::uint64_t> latest_ = std::make_shared<std::uint64_t>(0);
};

template <class F, class Done>
void LatestTask::start(QObject* context, F work, Done done) {
    cancel();
    stop_ = std::stop_source();
    const std::uint64_t number = *latest_;
    Background::run(
        context, name_,
        [work = std::move(work), token = stop_.get_token()]() mutable { return work(token); },
        [done = std::move(done), latest = std::weak_ptr<std::uint64_t>(latest_),
         number](auto value) mutable {
            const auto newest = latest.lock();
            if (!newest || *newest != number) return;
            done(std::move(value));
        });
}

}  // namespace pathwright::app
