// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/serial_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/task_failure.h"

namespace pathwright::kit {
namespace {

// Drives a queue that runs jobs one after another on a thread of its own. A job given alone
// answers through a future, which also carries whatever it throws; a job given with a second
// callback hands its result to that callback on the same thread, and a fault in either goes to the
// handler passed to the constructor. Destroying the queue first runs what was submitted. The tests
// therefore read what jobs wrote only after the queue has gone or a later future has answered.
TEST(SerialQueue, RunsJobsInOrderOnItsOwnThreadAndDoneAfterTheBody) {
    std::vector<std::string> steps;  // written only on the queue's thread
    std::thread::id bodyThread;
    std::thread::id doneThread;
    {
        SerialQueue queue;
        std::promise<void> gate;
        auto first = queue.submit([&] {
            // Holds the first job until the gate opens, so the other two are queued behind an
            // unfinished one and the order below really tests the queue.
            gate.get_future().wait();
            steps.push_back("body 1");
            return 1;
        });
        queue.submit(
            [&] {
                bodyThread = std::this_thread::get_id();
                steps.push_back("body 2");
                return 2;
            },
            [&](int value) {
                doneThread = std::this_thread::get_id();
                steps.push_back("done " + std::to_string(value));
            });
        queue.submit([&] { steps.push_back("body 3"); }, [&] { steps.push_back("done 3"); });
        gate.set_value();
        EXPECT_EQ(first.get(), 1);
    }  // the queue finishes what was submitted before it goes
    EXPECT_EQ(steps, (std::vector<std::string>{"body 1", "body 2", "done 2", "body 3", "done 3"}));
    EXPECT_EQ(doneThread, bodyThread);
    EXPECT_NE(doneThread, std::this_thread::get_id());
}

TEST(SerialQueue, AThrowingJobNeverEndsTheThread) {
    std::mutex mutex;
    std::vector<TaskFailure> faults;
    SerialQueue queue([&](std::exception_ptr thrown) {
        std::lock_guard lock(mutex);
        faults.push_back(TaskFailure::of("job", thrown));
    });
    auto thrown = queue.submit([]() -> int { throw std::runtime_error("broke"); });
    EXPECT_THROW(static_cast<void>(thrown.get()), std::runtime_error);
    queue.submit([] { return 1; }, [](int) { throw std::runtime_error("done broke"); });
    queue.submit([]() -> int { throw 42; }, [](int) {});
    // Its answer comes after the jobs before it are through, so faults is complete when compared.
    // "broke" is missing there because it left through the future.
    EXPECT_EQ(queue.submit([] { return 3; }).get(), 3);
    std::lock_guard lock(mutex);
    EXPECT_EQ(faults,
              (std::vector<TaskFailure>{{"job", "done broke"}, {"job", "an unknown fault"}}));
}

TEST(SerialQueue, AQueueNeverGivenAJobEndsAtOnce) {
    // Its thread starts with the first job: one never given a job has none to stop.
    for (int i = 0; i < 3; ++i) SerialQueue queue;
    SUCCEED();
}

TEST(SerialQueue, FirstJobsFromManyThreadsAtOnceAllRunOnOneThread) {
    SerialQueue queue;
    std::mutex mutex;
    std::vector<std::thread::id> ran;
    std::vector<std::future<void>> done;
    std::vector<std::thread> callers;
    std::promise<void> go;
    std::shared_future<void> start = go.get_future().share();
    for (int i = 0; i < 8; ++i)
        callers.emplace_back([&, start] {
            // Lines up all eight callers, so that their first submits compete to start the thread.
            start.wait();
            auto future = queue.submit([&] {
                std::lock_guard lock(mutex);
                ran.push_back(std::this_thread::get_id());
            });
            // Taken only after submit has returned; the jobs lock the same mutex.
            std::lock_guard lock(mutex);
            done.push_back(std::move(future));
        });
    go.set_value();
    for (auto& caller : callers) caller.join();
    for (auto& future : done) future.get();
    ASSERT_EQ(ran.size(), 8u);
    for (const auto& id : ran) EXPECT_EQ(id, ran.front());
}

}  // namespace
}  // namespace pathwright::kit
