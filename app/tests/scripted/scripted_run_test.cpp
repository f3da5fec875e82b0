// SPDX-License-Identifier: GPL-3.0-or-later
#include "scripted/scripted_run.h"

#include <gtest/gtest.h>

#include <QTimer>
#include <filesystem>
#include <future>
#include <sstream>
#include <stdexcept>

#include "../look/look_application.h"
#include "../state/app_harness.h"
#include "async/background.h"
#include "testkit/temp_folder.h"

namespace pathwright::app::test {
namespace {

using namespace std::chrono_literals;

// Short turns, so a test of the waits takes milliseconds.
constexpr ScriptedRun::Pace quick{std::chrono::milliseconds(2), std::chrono::milliseconds(400)};

// Feeds each row's values through check() and builds the expected text alongside. For "one fails
// among many" the third line reads "FAIL  check 2", the failure count is 1 and the status is 1.
// With two failures the status is still 1, so it says whether something failed and not how much; a
// run without checks gives 0.
TEST(ScriptedChecks, LinesAndStatusFollowTheFailures) {
    struct Case {
        const char* name;
        std::vector<bool> values;
        int status;
        std::int64_t failures;
    };
    const Case cases[] = {
        {"all pass", {true, true, true}, 0, 0},
        {"one fails among many", {true, true, false, true, true}, 1, 1},
        {"none at all", {}, 0, 0},
        {"every one fails", {false, false}, 1, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::ostringstream out;
        ScriptedRun::Checks checks(out);
        std::string wanted;
        int n = 0;
        for (bool value : c.values) {
            const std::string text = "check " + std::to_string(n++);
            // The run goes on after a failed check: every line is there.
            EXPECT_EQ(checks.check(value, text), value);
            wanted += (value ? "PASS  " : "FAIL  ") + text + "\n";
        }
        EXPECT_EQ(out.str(), wanted);
        EXPECT_EQ(checks.status(), c.status);
        EXPECT_EQ(checks.failures(), c.failures);
    }
}

// A section puts a blank line before its title, while info writes its text as it stands, without a
// PASS or FAIL mark. fail() counts like a failed check, so the status is 1 although the only real
// check passed.
TEST(ScriptedChecks, InformationSectionsAndAFailureOfTheRunsOwn) {
    std::ostringstream out;
    ScriptedRun::Checks checks(out);
    checks.info("GPSMAP 66i, 2 storages");
    checks.section("SENDING");
    checks.check(true, "sent");
    checks.fail("the upload threw: no room");
    EXPECT_EQ(out.str(),
              "GPSMAP 66i, 2 storages\n\nSENDING\nPASS  sent\nFAIL  the upload threw: no room\n");
    EXPECT_EQ(checks.status(), 1);
}

TEST(ScriptedSettle, AnIdleModelTurnsOnceAndABusyOneWaitsForItsWorkToEnd) {
    AppHarness world;
    AppModel& model = world.model(false);
    // With no condition and nothing under way, a single turn is enough, and settle returns the
    // number of turns it took.
    EXPECT_EQ(ScriptedRun::settle(model, {}, "nothing", quick), 1);

    // Busy for a while: the settle outlasts the busy text, then the run's own condition.
    model.setWorking("Renaming");
    // The two timers end at different moments, 30 ms and 60 ms, both well inside the 400 ms limit.
    // A settle that stopped when the busy text went would return while reading is still true.
    QTimer::singleShot(30ms, &model, [&] { model.setWorking(std::nullopt); });
    bool reading = true;
    QTimer::singleShot(60ms, &model, [&] { reading = false; });
    const auto turns = ScriptedRun::settle(
        model, [&] { return !reading; }, "the read", quick);
    EXPECT_GT(turns, 1);
    EXPECT_FALSE(model.working());
    EXPECT_FALSE(reading);
}

TEST(ScriptedSettle, AResultOnItsWayIsWaitedForThoughTheRunsConditionHolds) {
    AppHarness world;
    AppModel& model = world.model(false);
    // Slow turns: only the delivery itself can end the wait early.
    const ScriptedRun::Pace slow{std::chrono::seconds(30), std::chrono::seconds(60)};
    // Holds the background work until the timer below opens it, so the result is certain to be
    // outstanding when settle starts.
    std::promise<void> gate;
    bool delivered = false;
    // The future is shared so that the lambda holding it can be copied, which a plain std::future
    // would prevent.
    Background::run(
        &model, "a slow read", [opened = gate.get_future().share()] { opened.wait(); },
        [&](Background::Value<void>) { delivered = true; });
    QTimer::singleShot(5ms, &model, [&] { gate.set_value(); });
    // The condition is true from the start, so what keeps settle waiting is the undelivered
    // result. It has to return only after the completion has set the flag.
    ScriptedRun::settle(
        model, [] { return true; }, "the read", slow);
    EXPECT_TRUE(delivered);
}

TEST(ScriptedSettle, AHangEndsAtTheLimitNamingWhatItWaitedFor) {
    AppHarness world;
    AppModel& model = world.model(false);
    model.setWorking("Moving the map");
    try {
        ScriptedRun::settle(model, {}, "the map to move", quick);
        ADD_FAILURE() << "the settle returned while the model stayed busy";
    } catch (const ScriptedRun::TimedOut& error) {
        // The limit is 400 ms and the message gives whole seconds, hence "0 s".
        EXPECT_STREQ(error.what(), "waited 0 s for the map to move; giving up");
    }
}

TEST(ScriptedWait, GivesTheValueOrItsErrorAndEndsAtTheLimit) {
    // This test has no harness, yet its timer needs a running application object as context.
    look::test::needApplication();
    const int value = ScriptedRun::wait<int>(
        "a value",
        [](MainLoop::Completion<int> done) {
            // Calls done after the starter has returned, so wait must keep the event loop turning
            // for the timer to fire at all.
            QTimer::singleShot(5ms, QCoreApplication::instance(), [done] { done(7); });
        },
        quick);
    EXPECT_EQ(value, 7);

    // The starter throws by itself, before any completion is called, and the caller must get that
    // same exception type and not a TimedOut after the limit.
    EXPECT_THROW(ScriptedRun::wait<int>(
                     "a failure",
                     [](MainLoop::Completion<int>) { throw std::runtime_error("no unit"); }, quick),
                 std::runtime_error);

    try {
        // This starter drops its completion without calling it, so only the limit can end the
        // wait.
        ScriptedRun::wait<int>(
            "the GPS to be read", [](MainLoop::Completion<int>) {}, quick);
        ADD_FAILURE() << "a wait that never ends returned";
    } catch (const ScriptedRun::TimedOut& error) {
        EXPECT_STREQ(error.what(), "waited 0 s for the GPS to be read; giving up");
    }
}

TEST(ScriptedDeferred, RemovesInReverseOrderAlsoAfterAnEarlyStop) {
    testkit::TempFolder folder("deferred", std::filesystem::temp_directory_path());
    const auto first = folder.path() / "first";
    const auto second = folder.path() / "second";
    std::vector<std::string> order;
    try {
        // Lives inside the try block, so unwinding runs its steps before the handler below. The
        // order vector is declared outside because the steps write to it during that unwinding.
        ScriptedRun::Deferred deferred;
        // The inner folder makes the first one non-empty, so the removal has to be recursive.
        std::filesystem::create_directories(first / "inside");
        deferred.remove(first);
        deferred.add([&] { order.push_back("first registered"); });
        std::filesystem::create_directories(second);
        deferred.remove(second);
        // Thrown while another exception is already unwinding, so it must be caught inside
        // Deferred: letting it out of a destructor would end the program. The steps registered
        // before it must still run.
        deferred.add([&] { throw std::runtime_error("a step that fails is passed over"); });
        deferred.add([&] { order.push_back("last registered"); });
        throw std::runtime_error("the unit is not ready");
    } catch (const std::runtime_error& stop) {
        EXPECT_STREQ(stop.what(), "the unit is not ready");
    }
    // Both folders are gone as well, though the removals were registered on either side of the
    // failing step.
    EXPECT_EQ(order, (std::vector<std::string>{"last registered", "first registered"}));
    EXPECT_FALSE(std::filesystem::exists(first));
    EXPECT_FALSE(std::filesystem::exists(second));
}

}  // namespace
}  // namespace pathwright::app::test
