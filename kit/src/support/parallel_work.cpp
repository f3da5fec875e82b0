// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/parallel_work.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace pathwright::kit {

namespace {

// Threads kept parked between bursts: a unit's listing asks for helpers five times or more, and
// making and joining a few threads each time cost more than some of the bursts' work. One burst
// at a time takes them; another that comes meanwhile (or from within a burst) makes its own.
class Helpers {
  public:
    // Never destroyed: a helper parked at exit must not be joined by a static's destructor.
    static Helpers& shared() {
        static Helpers* const made = new Helpers;
        return *made;
    }

    // Runs `work` on up to `wanted` helpers and on the caller, and returns once every helper
    // that took it is done; false, with nothing run, when another burst has the helpers.
    bool run(std::size_t wanted, const std::function<void()>& work) {
        if (busy_.exchange(true, std::memory_order_acquire)) return false;
        {
            std::lock_guard lock(mutex_);
            // A thread the system will not give leaves its share to the others.
            while (threads_.size() < wanted) {
                try {
                    threads_.emplace_back([this] { park(); });
                } catch (const std::system_error&) {
                    break;
                }
            }
            job_ = &work;
            slots_ = std::min(wanted, threads_.size());
        }
        wake_.notify_all();
        work();
        {
            // Helpers that have not woken yet are not waited for: the work is all taken.
            std::unique_lock lock(mutex_);
            slots_ = 0;
            done_.wait(lock, [this] { return active_ == 0; });
            job_ = nullptr;
        }
        busy_.store(false, std::memory_order_release);
        return true;
    }

  private:
    [[noreturn]] void park() {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return slots_ > 0; });
            --slots_;
            ++active_;
            const std::function<void()>* job = job_;
            lock.unlock();
            (*job)();
            lock.lock();
            if (--active_ == 0) done_.notify_one();
        }
    }

    std::atomic<bool> busy_{false};
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    std::vector<std::thread> threads_;
    const std::function<void()>* job_ = nullptr;
    std::size_t slots_ = 0;
    std::size_t active_ = 0;
};

}  // namespace

void parallelWork(std::size_t count, std::size_t workers,
                  const std::function<void(std::size_t)>& each) {
    workers = std::clamp<std::size_t>(workers, 1, count == 0 ? 1 : count);
    if (workers == 1) {
        for (std::size_t index = 0; index < count; ++index) each(index);
        return;
    }
    std::atomic<std::size_t> next{0};
    std::atomic<bool> stop{false};
    std::mutex faultMutex;
    std::exception_ptr fault;
    const std::function<void()> work = [&] {
        for (;;) {
            if (stop.load(std::memory_order_relaxed)) return;
            const std::size_t index = next.fetch_add(1, std::memory_order_relaxed);
            if (index >= count) return;
            try {
                each(index);
            } catch (...) {
                const std::lock_guard lock(faultMutex);
                if (!fault) fault = std::current_exception();
                stop = true;
            }
        }
    };
    if (!Helpers::shared().run(workers - 1, work)) {
        std::vector<std::thread> helpers;
        helpers.reserve(workers - 1);
        for (std::size_t started = 1; started < workers; ++started) {
            try {
                helpers.emplace_back(work);
            } catch (const std::system_error&) {
                break;
            }
        }
        work();
        for (std::thread& helper : helpers) helper.join();
    }
    if (fault) std::rethrow_exception(fault);
}

std::size_t workThreads(std::size_t most) {
    std::size_t cores = 0;
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    // The cores the process is held to, which hardware_concurrency() does not see.
    if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0)
        cores = static_cast<std::size_t>(CPU_COUNT(&allowed));
    if (cores == 0) cores = std::thread::hardware_concurrency();
    return std::clamp<std::size_t>(cores, 1, std::max<std::size_t>(most, 1));
}

}  // namespace pathwright::kit
