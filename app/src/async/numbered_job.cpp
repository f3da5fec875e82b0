// SPDX-License-Identifier: GPL-3.0-or-later
#include "async/numbered_job.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <utility>

namespace pathwright::app {

namespace {

constexpr std::chrono::milliseconds stepGap(100);

}  // namespace

NumberedJob::NumberedJob(Timers& timers, std::function<Time()> clock,
                         std::function<void(std::string)> show)
    : timers_(timers), clock_(std::move(clock)), show_(std::move(show)) {}

NumberedJob::~NumberedJob() = default;

std::uint64_t NumberedJob::start() {
    // Numbers begin at 1 and are not reused, so a late step of an older job cannot match the new
    // one.
    current_ = ++started_;
    // With no last time shown, the first step of the new job appears at once.
    shown_.reset();
    pending_.reset();
    if (timer_) timer_->stop();
    return *current_;
}

bool NumberedJob::end(std::uint64_t job) {
    // An empty current_ equals no number, so ending a job twice gives false.
    if (current_ != job) return false;
    current_.reset();
    pending_.reset();
    if (timer_) timer_->stop();
    return true;
}

void NumberedJob::progress(std::uint64_t job, const std::string& text, double fraction) {
    if (current_ != job) return;
    // Truncated, not rounded: 0.996 shows 99%, and 100% waits for a fraction of 1.
    const auto percent = static_cast<long long>(std::trunc(std::clamp(fraction, 0.0, 1.0) * 100.0));
    std::string shown = fmt::format("{} \u00b7 {}%", text, percent);
    const Time at = clock_();
    if (shown_ && at - *shown_ < stepGap) {
        pending_ = std::move(shown);
        if (!timer_) timer_ = timers_.make();
        // A running timer is left alone; restarting it at each step would put off the display
        // throughout a burst.
        if (!timer_->active())
            timer_->start(stepGap, false, [this, job] {
                // A step shown directly clears pending_ but leaves the timer running, so it may
                // find nothing to show.
                if (!pending_ || current_ != job) return;
                shown_ = clock_();
                show_(*std::exchange(pending_, std::nullopt));
            });
        return;
    }
    shown_ = at;
    pending_.reset();
    show_(std::move(shown));
}

}  // namespace pathwright::app
