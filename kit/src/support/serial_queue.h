// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>
#include <utility>

namespace pathwright::kit {

/// Jobs run one at a time, in the order submitted, on the queue's own thread, started with the
/// first job. Nothing a job throws ends the program: it comes out of the job's future, or goes
/// to the fault function.
class SerialQueue {
  public:
    /// Told, on the queue's thread, of what a job without a future threw.
    using Fault = std::function<void(std::exception_ptr)>;

    explicit SerialQueue(Fault fault = {});
    /// Runs the jobs already submitted, then stops the thread.
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    /// Runs the body; its value, or what it threw, comes out of the future.
    template <class F>
    std::future<std::invoke_result_t<F&>> submit(F body);

    /// Runs the body, then done with its value, once, on the queue's thread. Callers that must
    /// hear of every job hand in a body that does not throw.
    template <class F, class Done>
    void submit(F body, Done done);

  private:
    void push(std::function<void()> job);
    void work();

    Fault fault_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    bool stopping_ = false;
    std::thread worker_;
};

template <class F>
std::future<std::invoke_result_t<F&>> SerialQueue::submit(F body) {
    using T = std::invoke_result_t<F&>;
    // std::function copies what it holds; the task is shared to stay movable-only.
    auto task = std::make_shared<std::packaged_task<T()>>(std::move(body));
    auto future = task->get_future();
    push([task] { (*task)(); });
    return future;
}

template <class F, class Done>
void SerialQueue::submit(F body, Done done) {
    using T = std::invoke_result_t<F&>;
    auto held = std::make_shared<std::pair<F, Done>>(std::move(body), std::move(done));
    push([held] {
        if constexpr (std::is_void_v<T>) {
            held->first();
            held->second();
        } else {
            held->second(held->first());
        }
    });
}

}  // namespace pathwright::kit
