// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/timers.h"

namespace pathwright::app {

/// The progress of one long job at a time (a map unpacked, packed or backed up, a send): each
/// start gets a new number, and a step is shown only while its job is the one running, at most
/// ten a second. Steps come back from other threads after their job may have ended; the number
/// is what tells them apart. Used on the main thread.
class NumberedJob {
  public:
    using Time = std::chrono::system_clock::time_point;

    /// `show` gets the text of each step shown; `clock` says when a step arrives.
    NumberedJob(Timers& timers, std::function<Time()> clock, std::function<void(std::string)> show);
    ~NumberedJob();
    NumberedJob(const NumberedJob&) = delete;
    NumberedJob& operator=(const NumberedJob&) = delete;

    /// A new job: the steps of any older one are dropped from now on.
    std::uint64_t start();
    /// Ends the job if it is the one running, dropping its waiting step; true if it was.
    bool end(std::uint64_t job);
    /// The number of the job running, if any.
    const std::optional<std::uint64_t>& current() const { return current_; }
    /// Shows "text · N%" while the job runs. A step within a tenth of a second of the last one
    /// shown waits for the end of that tenth, replaced by any newer one, so the last of a burst
    /// still lands.
    void progress(std::uint64_t job, const std::string& text, double fraction);

  private:
    Timers& timers_;
    std::function<Time()> clock_;
    std::function<void(std::string)> show_;
    std::uint64_t started_ = 0;
    std::optional<std::uint64_t> current_;
    std::optional<Time> shown_;
    std::optional<std::string> pending_;
    std::unique_ptr<Timer> timer_;
};

}  // namespace pathwright::app
