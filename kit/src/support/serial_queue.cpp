// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/serial_queue.h"

namespace pathwright::kit {

SerialQueue::SerialQueue(Fault fault) : fault_(std::move(fault)) {}

SerialQueue::~SerialQueue() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (worker_.joinable()) worker_.join();
}

void SerialQueue::push(std::function<void()> job) {
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
        // The thread starts with the first job: a queue made at start-up and used later (the
        // unit's work) costs the window's start no thread.
        if (!worker_.joinable()) worker_ = std::thread([this] { work(); });
    }
    wake_.notify_one();
}

void SerialQueue::work() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            if (jobs_.empty()) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        try {
            job();
        } catch (...) {
            if (fault_) {
                try {
                    fault_(std::current_exception());
                } catch (...) {
                    // The fault function is the last word; the queue goes on with the next job.
                }
            }
        }
    }
}

}  // namespace pathwright::kit
