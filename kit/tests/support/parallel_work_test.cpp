// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/parallel_work.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace pathwright::kit {
namespace {

TEST(ParallelWork, RunsEveryIndexOnce) {
    struct Case {
        std::size_t count;
        std::size_t workers;
    };
    const Case cases[] = {{0, 4}, {1, 4}, {5, 1}, {5, 8}, {1000, 3}, {1000, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.count) + " on " + std::to_string(c.workers));
        std::vector<std::atomic<int>> runs(c.count);
        parallelWork(c.count, c.workers, [&](std::size_t index) { ++runs[index]; });
        for (std::size_t index = 0; index < c.count; ++index)
            EXPECT_EQ(runs[index].load(), 1) << "index " << index;
    }
}

TEST(ParallelWork, WhatOneIndexThrowsComesOutAfterTheOthersStop) {
    for (const std::size_t workers : {1u, 4u}) {
        SCOPED_TRACE(workers);
        std::atomic<std::size_t> begun{0};
        std::atomic<int> running{0};
        std::atomic<bool> overlapped{false};
        try {
            parallelWork(10000, workers, [&](std::size_t index) {
                ++begun;
                if (++running > static_cast<int>(workers)) overlapped = true;
                if (index == 10) {
                    --running;
                    throw std::runtime_error("index 10");
                }
                // Later indexes take a while, so the others cannot finish the whole work
                // before the thread that threw is scheduled again to stop them.
                if (index > 10 && workers > 1)
                    std::this_thread::sleep_for(std::chrono::microseconds(50));
                --running;
            });
            ADD_FAILURE() << "nothing was thrown";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "index 10");
        }
        // Every thread was done when the call came back, and the rest of the work was left.
        EXPECT_EQ(running.load(), 0);
        EXPECT_FALSE(overlapped.load());
        EXPECT_LT(begun.load(), 10000u);
    }
}

TEST(ParallelWork, TakesAtLeastOneThreadAndAtMostTheCap) {
    EXPECT_EQ(workThreads(1), 1u);
    EXPECT_EQ(workThreads(0), 1u);
    EXPECT_GE(workThreads(4), 1u);
    EXPECT_LE(workThreads(4), 4u);
}

// A process held to one core, as by taskset, gets no more threads than that core.
TEST(ParallelWork, TakesOnlyTheCoresTheThreadIsHeldTo) {
    cpu_set_t before;
    CPU_ZERO(&before);
    ASSERT_EQ(::sched_getaffinity(0, sizeof before, &before), 0);
    int first = 0;
    while (!CPU_ISSET(first, &before)) ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(::sched_setaffinity(0, sizeof one, &one), 0);
    const std::size_t threads = workThreads(4);
    ASSERT_EQ(::sched_setaffinity(0, sizeof before, &before), 0);
    EXPECT_EQ(threads, 1u);
}

// The kept helpers serve one burst at a time: bursts from several threads at once, and a burst
// begun from within another's work, still run each of their indexes once.
TEST(ParallelWork, BurstsAtOnceAndWithinABurstRunEachIndexOnce) {
    constexpr std::size_t outer = 40;
    constexpr std::size_t inner = 50;
    std::vector<std::atomic<int>> runs(4 * outer * inner);
    std::vector<std::thread> callers;
    for (std::size_t caller = 0; caller < 4; ++caller) {
        callers.emplace_back([&, caller] {
            parallelWork(outer, 4, [&](std::size_t o) {
                parallelWork(inner, 3,
                             [&](std::size_t i) { ++runs[(caller * outer + o) * inner + i]; });
            });
        });
    }
    for (std::thread& caller : callers) caller.join();
    for (std::size_t index = 0; index < runs.size(); ++index)
        ASSERT_EQ(runs[index].load(), 1) << "index " << index;
}

}  // namespace
}  // namespace pathwright::kit
