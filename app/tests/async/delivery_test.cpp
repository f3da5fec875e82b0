// SPDX-License-Identifier: GPL-3.0-or-later
// Results of the device service and of background tasks on their way back to the main thread.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>
#include <QThread>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <vector>

#include "async/background.h"
#include "async/device_calls.h"
#include "async/latest_task.h"
#include "async/main_thread.h"
#include "async/pending_deliveries.h"
#include "drive/drive_session.h"
#include "drive/unit_folders.h"
#include "log/app_log.h"
#include "testkit/settle.h"
#include "testkit/temp_folder.h"

namespace pathwright::app {
namespace {

using kit::DeviceError;
using kit::GPSSession;
using kit::Result;

// One application for the binary, on the offscreen platform, made by the first test that needs
// the event loop.
void ensureApplication() {
    if (QCoreApplication::instance()) return;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // QCoreApplication keeps references to argc and argv, so they need static storage to live as
    // long as the application does.
    static int argc = 1;
    static char name[] = "pathwright-app-tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication application(argc, argv);
}

// Opens a drive session on a folder of the test for every operation.
class FolderOpener final : public kit::UnitOpener {
  public:
    explicit FolderOpener(std::filesystem::path root) : root_(std::move(root)) {}
    // The session lives just for this call and closes after the body returns. If opening fails,
    // the error is returned and the body does not run.
    Result<void> withSession(const Body& body, kit::TopicLog&) override {
        auto session = kit::DriveSession::open(kit::testing::volumeAt(root_, "unit"), {},
                                               kit::DeviceLog::silent());
        if (!session) return std::move(session).error();
        return body(**session);
    }

  private:
    std::filesystem::path root_;
};

// Opens a gate from the test thread that a body on another thread waits at.
class Gate {
  public:
    void open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        wake_.notify_all();
    }
    void wait() {
        std::unique_lock lock(mutex_);
        // The predicate makes the order irrelevant: a gate opened before the wait lets the waiter
        // straight through, and it stays open.
        wake_.wait(lock, [this] { return open_; });
    }

  private:
    std::mutex mutex_;
    std::condition_variable wake_;
    bool open_ = false;
};

// Gives each test a real device service on a laid-out folder and the calls that bring its results
// back to the test's thread. Lines of the device log are collected, so a test can check exactly
// what was reported.
class Delivery : public ::testing::Test {
  protected:
    Delivery() {
        ensureApplication();
        kit::testing::layHandheld(folder_ / "unit");
        std::filesystem::create_directories(folder_ / "tmp");
        kit::DeviceService::Parts parts;
        parts.opener = std::make_unique<FolderOpener>(folder_ / "unit");
        parts.backups = folder_ / "Backups";
        parts.temporary = folder_ / "tmp";
        parts.log = kit::DeviceLog({}, [this](const std::string& line) {
            // The service may log from its own thread while the test reads the lines, so both
            // sides take the mutex.
            std::lock_guard lock(mutex_);
            errors_.push_back(line);
        });
        service_ = std::make_unique<kit::DeviceService>(std::move(parts));
        calls_ = std::make_unique<DeviceCalls>(*service_);
    }
    ~Delivery() override {
        // The service goes first, then the remaining deliveries are run. Members are destroyed
        // after this body, so context_ and the collected lines are still there for them.
        service_.reset();
        EXPECT_TRUE(testkit::settle());
    }

    std::vector<std::string> errors() {
        std::lock_guard lock(mutex_);
        return errors_;
    }

    testkit::TempFolder folder_{"pw-delivery"};
    std::mutex mutex_;
    std::vector<std::string> errors_;
    std::unique_ptr<kit::DeviceService> service_;
    std::unique_ptr<DeviceCalls> calls_;
    QObject context_;
};

// Asks for one snapshot and twenty counts before the event loop runs. The snapshot is recorded as
// -1, so the expected order is -1, 0, 1 and so on to 19, with 21 thread checks.
TEST_F(Delivery, ResultsArriveOnTheMainThreadInTheOrderAsked) {
    const auto mainThread = QThread::currentThread();
    std::vector<int> order;
    std::vector<bool> onMain;
    calls_->snapshot(&context_, std::nullopt, [&](Result<kit::DeviceSnapshot> snapshot) {
        ASSERT_TRUE(snapshot) << snapshot.error().errorDescription();
        EXPECT_FALSE(snapshot->files.empty());
        order.push_back(-1);
        onMain.push_back(QThread::currentThread() == mainThread);
    });
    for (int i = 0; i < 20; ++i) {
        calls_->perform<int>(
            &context_, "count", [i](GPSSession&) -> Result<int> { return i; },
            [&](Result<int> value) {
                order.push_back(value.value());
                onMain.push_back(QThread::currentThread() == mainThread);
            });
    }
    EXPECT_TRUE(order.empty());  // nothing is delivered outside the event loop
    ASSERT_TRUE(testkit::settle());
    std::vector<int> expected{-1};
    for (int i = 0; i < 20; ++i) expected.push_back(i);
    EXPECT_EQ(order, expected);
    EXPECT_EQ(onMain, std::vector<bool>(21, true));
    EXPECT_EQ(PendingDeliveries::count(), 0);
}

// Calls the service directly, without the layer that posts to the main thread, so no event loop is
// needed: the two promises carry the thread IDs and the value back.
TEST_F(Delivery, TheCompletionRunsOnceOnTheServiceThreadAfterTheBody) {
    std::promise<std::thread::id> bodyThread;
    std::promise<std::pair<std::thread::id, int>> doneThread;
    service_->perform<int>(
        "probe",
        [&](GPSSession&) -> Result<int> {
            bodyThread.set_value(std::this_thread::get_id());
            return 7;
        },
        [&](Result<int> value) {
            doneThread.set_value({std::this_thread::get_id(), *value});
        });
    // Blocks until the body has run; the completion's future is waited for in the same way.
    const auto body = bodyThread.get_future().get();
    const auto [thread, value] = doneThread.get_future().get();
    EXPECT_EQ(thread, body);
    EXPECT_NE(thread, std::this_thread::get_id());
    EXPECT_EQ(value, 7);
}

TEST_F(Delivery, AContextDestroyedFirstGetsNothing) {
    Gate gate;
    auto closing = std::make_unique<QObject>();
    bool delivered = false;
    calls_->perform<int>(
        closing.get(), "wait",
        [&](GPSSession&) -> Result<int> {
            // Holds the body so that its context is certainly destroyed before there is a result
            // to deliver.
            gate.wait();
            return 1;
        },
        [&](Result<int>) { delivered = true; });
    // A second call on a living context shows that the service went on, so the missing first
    // delivery is not just work that stopped.
    bool kept = false;
    calls_->perform<int>(
        &context_, "after", [](GPSSession&) -> Result<int> { return 2; },
        [&](Result<int>) { kept = true; });
    closing.reset();
    gate.open();
    ASSERT_TRUE(testkit::settle());
    EXPECT_FALSE(delivered);
    EXPECT_TRUE(kept);

    // Also when it goes between the posting and the delivery.
    auto window = std::make_unique<QObject>();
    delivered = false;
    Background::run(
        window.get(), "parse", [] { return 3; }, [&](Background::Value<int>) { delivered = true; });
    // Once the pool is idle the task has run, but its delivery still waits, since the event loop
    // has not run. Destroying the context now tests exactly that gap.
    Background::pool().waitForDone();
    window.reset();
    ASSERT_TRUE(testkit::settle());
    EXPECT_FALSE(delivered);
    EXPECT_EQ(PendingDeliveries::count(), 0);
}

std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    // Moves on by one character, so overlapping matches count too: "aa" occurs twice in "aaa".
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

// Checks both routes for a fault, the device service and the background pool: the exception must
// come back as a failed value and leave a line in the log.
TEST_F(Delivery, AThrowingBodyGivesALoggedFailedValue) {
    std::optional<Result<int>> failed;
    std::optional<Result<int>> after;
    calls_->perform<int>(
        &context_, "probe",
        [](GPSSession&) -> Result<int> { throw std::runtime_error("the probe broke"); },
        [&](Result<int> value) { failed = std::move(value); });
    calls_->perform<int>(
        &context_, "next", [](GPSSession&) -> Result<int> { return 5; },
        [&](Result<int> value) { after = std::move(value); });
    ASSERT_TRUE(testkit::settle());
    // The outer optional shows that the completion ran, the inner result that it holds an error.
    ASSERT_TRUE(failed && !*failed);
    EXPECT_EQ(failed->error().kind(), DeviceError::Kind::failed);
    EXPECT_EQ(failed->error().errorDescription(),
              "The work with the GPS stopped on an unexpected fault: the probe broke");
    EXPECT_EQ(errors(), std::vector<std::string>{
                            "device service: probe stopped on a fault: the probe broke"});
    ASSERT_TRUE(after && *after);  // the service goes on
    EXPECT_EQ(**after, 5);

    const std::string line = "background: unpack stopped on a fault: the archive broke";
    kit::AppLog::flush();
    // The log may already hold this line, so the test compares counts before and after. Each
    // reading follows a flush, so that lines still waiting are included.
    const std::size_t before = occurrences(kit::AppLog::contents(), line);
    std::optional<Background::Value<int>> task;
    Background::run(
        &context_, "unpack", []() -> int { throw std::runtime_error("the archive broke"); },
        [&](Background::Value<int> value) { task = std::move(value); });
    ASSERT_TRUE(testkit::settle());
    ASSERT_TRUE(task && !*task);
    EXPECT_EQ(task->error(), (kit::TaskFailure{"unpack", "the archive broke"}));
    kit::AppLog::flush();
    EXPECT_EQ(occurrences(kit::AppLog::contents(), line), before + 1);
}

// Posts the throwing delivery first; the second one can only arrive if the event loop survived the
// exception.
TEST_F(Delivery, AThrowingDeliveryStaysOffTheEventLoop) {
    bool second = false;
    MainThread::post(&context_, [] { throw std::runtime_error("the view broke"); });
    MainThread::post(&context_, [&] { second = true; });
    ASSERT_TRUE(testkit::settle());
    EXPECT_TRUE(second);
    kit::AppLog::flush();
    EXPECT_NE(kit::AppLog::contents().find(
                  "a delivery on the main thread stopped on a fault: the view broke"),
              std::string::npos);
}

TEST_F(Delivery, ALatestTaskDropsTheOlderResult) {
    LatestTask search("place search");
    std::vector<std::string> results;
    std::promise<void> olderStarted;
    // Written on the task's thread and read on the test's, hence atomic.
    std::atomic<bool> olderStopped{false};
    search.start(
        &context_,
        [&](std::stop_token stop) {
            olderStarted.set_value();
            std::mutex mutex;
            std::condition_variable_any wake;
            std::unique_lock lock(mutex);
            // The predicate is always false, so only a stop request ends this wait. If starting
            // the newer search did not request it, the older body would stay here.
            wake.wait(lock, stop, [] { return false; });
            olderStopped = stop.stop_requested();
            return std::string("older");
        },
        [&](Background::Value<std::string> value) { results.push_back(*value); });
    // Makes sure the older body is already running; otherwise the test might replace a task that
    // had not begun.
    olderStarted.get_future().wait();
    search.start(
        &context_, [](std::stop_token) { return std::string("newer"); },
        [&](Background::Value<std::string> value) { results.push_back(*value); });
    ASSERT_TRUE(testkit::settle());
    EXPECT_EQ(results, std::vector<std::string>{"newer"});
    EXPECT_TRUE(olderStopped);

    // A cancelled task gives nothing either.
    search.start(
        &context_, [](std::stop_token) { return std::string("cancelled"); },
        [&](Background::Value<std::string> value) { results.push_back(*value); });
    // Cancelled before the event loop runs, so a result that is already finished must be held back
    // as well.
    search.cancel();
    ASSERT_TRUE(testkit::settle());
    EXPECT_EQ(results, std::vector<std::string>{"newer"});
}

TEST_F(Delivery, ProgressComesBeforeTheResult) {
    // Adds a map of 3 MiB (3 << 20 is 3145728 bytes) for the backup to copy.
    testkit::writeFile(folder_ / "unit/Garmin/Extra.img", std::string(3 << 20, 'm'));
    std::vector<kit::DeviceFile> maps;
    calls_->perform<std::vector<kit::DeviceFile>>(
        &context_, "maps", [](GPSSession& s) { return s.mapFiles(); },
        [&](Result<std::vector<kit::DeviceFile>> found) { maps = *found; });
    ASSERT_TRUE(testkit::settle());
    // The backup takes a device file as the session lists it, so the first round fetches the list
    // and this picks the new map from it.
    const auto extra = std::find_if(maps.begin(), maps.end(),
                                    [](const auto& file) { return file.name == "Extra.img"; });
    ASSERT_NE(extra, maps.end());

    std::vector<std::string> events;
    // Progress and the result go into one list, which makes their order visible. The number of
    // steps is left open: at least one must come, and the last before the copy must be 1.000000.
    calls_->backUpMap(
        &context_, *extra, [&](double fraction) { events.push_back(std::to_string(fraction)); },
        [&](Result<std::filesystem::path> copy) {
            ASSERT_TRUE(copy) << copy.error().errorDescription();
            events.push_back("copy");
        });
    ASSERT_TRUE(testkit::settle());
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events.back(), "copy");
    EXPECT_EQ(events[events.size() - 2],
              std::to_string(1.0));  // the last step is never merged away
}

}  // namespace
}  // namespace pathwright::app
