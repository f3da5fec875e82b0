// SPDX-License-Identifier: GPL-3.0-or-later
#include "main/main_loop.h"

#include <gtest/gtest.h>

#include <QTimer>
#include <optional>
#include <stdexcept>
#include <string>

#include "../look/look_application.h"

namespace pathwright::app {
namespace {

// Checks MainLoop::wait, which hands a Completion to a body and holds the caller until it is
// called, while the event loop goes on turning. The tests cover a body that completes at once, one
// that completes later from a timer, and errors thrown by the body or passed to fail. The fixture
// asks for the application first, because queued calls and timers need it.
class MainLoopTest : public ::testing::Test {
  protected:
    MainLoopTest() { look::test::needApplication(); }
};

TEST_F(MainLoopTest, ABodyThatAnswersAtOnceStillRunsFromTheTurningLoop) {
    bool queuedRan = false;
    // Queued before the wait begins, so it has run by the time of the body only if the loop starts
    // the body too.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [&] { queuedRan = true; }, Qt::QueuedConnection);
    bool ranInsideTheLoop = false;
    const int value = MainLoop::wait<int>([&](MainLoop::Completion<int> done) {
        ranInsideTheLoop = queuedRan;
        done(42);
    });
    EXPECT_EQ(value, 42);
    EXPECT_TRUE(ranInsideTheLoop);
}

TEST_F(MainLoopTest, ABodyFinishingLaterFromATimerIsWaitedFor) {
    // The body finishes from another timer's third turn, so the wait returns only if the loop
    // went on serving other timers meanwhile, however slow the machine.
    int turns = 0;
    std::optional<MainLoop::Completion<std::string>> pending;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        // Comparing with exactly 3 calls the completion once, though the ticker keeps firing.
        if (++turns == 3 && pending) (*pending)(std::string("later"));
    });
    ticker.start(5);
    const std::string value = MainLoop::wait<std::string>(
        [&](MainLoop::Completion<std::string> done) { pending = std::move(done); });
    EXPECT_EQ(value, "later");
    EXPECT_GE(turns, 3);
}

TEST_F(MainLoopTest, WhatTheBodyThrowsOrFailsWithReachesTheCaller) {
    EXPECT_THROW(MainLoop::wait<void>(
                     [](MainLoop::Completion<void>) { throw std::runtime_error("thrown"); }),
                 std::runtime_error);
    try {
        MainLoop::wait<int>([](MainLoop::Completion<int> done) {
            // Captured by copy, because the body has returned by the time the timer fires.
            QTimer::singleShot(0, [done] {
                done.fail(std::make_exception_ptr(std::invalid_argument("failed later")));
            });
        });
        ADD_FAILURE() << "no error reached the caller";
    } catch (const std::invalid_argument& error) {
        EXPECT_STREQ(error.what(), "failed later");
    }
    bool ran = false;
    // A wait after two failed ones must work as usual.
    MainLoop::wait<void>([&](MainLoop::Completion<void> done) {
        ran = true;
        done();
    });
    EXPECT_TRUE(ran);
}

}  // namespace
}  // namespace pathwright::app
