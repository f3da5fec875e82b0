#include "support/parallel_work.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace pathwright::kit {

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
    const auto work = [&] {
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
    std::vector<std::thread> helpers;
    helpers.reserve(workers - 1);
    for (std::size_t started = 1; started < workers; ++started) {
        // A thread the system will not give leaves its share to the others.
        try {
            helpers.emplace_back(work);
        } catch (const std::system_error&) {
            break;
        }
    }
    work();
    for (std::thread& helper : helpers) helper.join();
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
