// SPDX-License-Identifier: GPL-3.0-or-later
#include "bridge/bridge.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <string>
#include <vector>

#include "bridge/shared_code_log.h"
#include "gpx/track_model.h"

namespace pathwright::kit {
namespace {

// A stand-in for the C entries that records what the caller frees.
struct FakeCore {
    // Static, because the entries are plain functions with no object to carry a test's choices.
    // SetUp resets the answer, the error and the freed list, but not the last arguments and count.
    static inline const char* answer = nullptr;
    static inline const char* error = nullptr;
    static inline std::vector<std::string> freed;
    static inline std::string lastArguments;
    // Starts at a value no test passes, so that a recorded 0 must have come from callBytes.
    static inline std::size_t lastCount = 99;

    // Uses malloc to match std::free below. Null stays null, which is how a test says "no answer"
    // or "no error".
    static char* copy(const char* text) {
        if (!text) return nullptr;
        char* out = static_cast<char*>(std::malloc(std::strlen(text) + 1));
        std::strcpy(out, text);
        return out;
    }
    static char* call(const char*, const char* arguments, char** errorOut) {
        lastArguments = arguments;
        *errorOut = copy(error);
        return copy(answer);
    }
    static char* callBytes(const char* command, const char* arguments, const std::uint8_t*,
                           std::size_t count, char** errorOut) {
        lastCount = count;
        return call(command, arguments, errorOut);
    }
    static void free(char* text) {
        // Writing null down as "NULL" lets an empty list prove that free was not called at all,
        // not even with null.
        freed.emplace_back(text ? text : "NULL");
        std::free(text);
    }
};

class BridgeWithFakeCore : public ::testing::Test {
  protected:
    void SetUp() override {
        FakeCore::answer = FakeCore::error = nullptr;
        FakeCore::freed.clear();
        // The entries that were in place are kept for TearDown, so that later tests do not run
        // against the fake.
        saved_ = Bridge::useEntries({&FakeCore::call, &FakeCore::callBytes, &FakeCore::free});
    }
    void TearDown() override { Bridge::useEntries(saved_); }
    CoreEntries saved_{};
};

TEST(BridgeArguments, AbsentValuesLeftOutAndNonFiniteAsText) {
    EXPECT_EQ(Bridge::arguments(
                  {{"a", std::nullopt}, {"b", Bridge::value(std::optional<std::string>())}}),
              "{}");
    // JSON has no infinity or NaN, so these travel as strings. The keys come out sorted, not in
    // the order given: n and s stand before x.
    EXPECT_EQ(Bridge::arguments({{"x", Bridge::value(std::numeric_limits<double>::infinity())},
                                 {"y", Bridge::value(-std::numeric_limits<double>::infinity())},
                                 {"z", Bridge::value(std::nan(""))},
                                 {"n", Bridge::value(std::int64_t{-3})},
                                 {"s", Bridge::value("T\xC3\xA9")}}),
              "{\"n\":-3,\"s\":\"T\xC3\xA9\",\"x\":\"inf\",\"y\":\"-inf\",\"z\":\"nan\"}");
    // 1714557600 is 10:00:00 UTC on 1 May 2024. The extra 700 ms are dropped, not rounded up to
    // 10:00:01.
    const SystemTime when =
        std::chrono::system_clock::from_time_t(1714557600) + std::chrono::milliseconds(700);
    EXPECT_EQ(Bridge::arguments({{"at", Bridge::value(when)}}),
              "{\"at\":\"2024-05-01T10:00:00Z\"}");
    // Inside a point the time is a number of seconds that keeps its fraction, unlike the date text
    // above, and the absent middle value is left out.
    const TrackPoint point{{1, 2}, std::nullopt, instantFromSeconds(86400.25)};
    EXPECT_EQ(Bridge::arguments({{"p", Bridge::value(point)}}),
              "{\"p\":{\"coordinate\":{\"lat\":1.0,\"lon\":2.0},\"time\":86400.25}}");
}

// The steps share FakeCore's state, so their order matters: each one builds on the answer and
// error left by the one before.
TEST_F(BridgeWithFakeCore, FailuresAndFreeing) {
    try {
        Bridge::call<JSONNull>("x", {});
        FAIL() << "no error";
    } catch (const BridgeError& e) {
        EXPECT_EQ(e.message(), "the shared code gave no answer");
    }
    EXPECT_TRUE(FakeCore::freed.empty());

    // The byte FF never occurs in UTF-8, so the message shows U+FFFD (EF BF BD) in its place. The
    // freed list still has the raw byte, as it is filled from the buffer itself.
    FakeCore::error = "bad \xFF text";
    try {
        Bridge::call<JSONNull>("x", {});
        FAIL() << "no error";
    } catch (const BridgeError& e) {
        EXPECT_EQ(e.message(), "bad \xEF\xBF\xBD text");
    }
    EXPECT_EQ(FakeCore::freed, std::vector<std::string>{"bad \xFF text"});

    FakeCore::error = nullptr;
    FakeCore::answer = "null";
    FakeCore::freed.clear();
    // The same "null" fits an optional but not a plain Track. Two entries in the freed list show
    // that the answer is released even when decoding throws.
    EXPECT_EQ(Bridge::call<std::optional<Track>>("x", {}), std::nullopt);
    EXPECT_THROW(Bridge::call<Track>("x", {}), DecodingError);
    EXPECT_EQ(FakeCore::freed, (std::vector<std::string>{"null", "null"}));

    // JSONNull stands for "any answer will do", yet the text must still be JSON, as the broken one
    // below shows.
    for (const char* any : {"null", "{\"a\":1}", "[1,2]", "\"t\""}) {
        FakeCore::answer = any;
        EXPECT_NO_THROW(Bridge::call<JSONNull>("x", {})) << any;
    }
    FakeCore::answer = "{not json";
    EXPECT_THROW(Bridge::call<JSONNull>("x", {}), DecodingError);

    // Even an empty vector must go through the byte entry, with a count of 0.
    const std::vector<std::uint8_t> none;
    FakeCore::answer = "true";
    EXPECT_TRUE(Bridge::call<bool>("x", {}, none));
    EXPECT_EQ(FakeCore::lastCount, 0u);
    EXPECT_EQ(FakeCore::lastArguments, "{}");
}

struct Lines {
    std::mutex mutex;
    std::vector<std::string> errors;
    std::vector<std::string> notes;
    // Hands over the error lines and empties the list in one locked step, so each check sees only
    // what came since the last one. The notes stay.
    std::vector<std::string> take() {
        std::lock_guard hold(mutex);
        return std::exchange(errors, {});
    }
};

// One object for the whole run, which the log's callbacks can reach without capturing the fixture.
Lines& captured() {
    static Lines lines;
    return lines;
}

class SharedCodeLogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        SharedCodeLog::start(DeviceLog(
            [](const std::string& line) {
                std::lock_guard hold(captured().mutex);
                captured().notes.push_back(line);
            },
            [](const std::string& line) {
                std::lock_guard hold(captured().mutex);
                captured().errors.push_back(line);
            }));
        // Drops error lines from before the test, since the captured lines outlive each fixture.
        captured().take();
    }
    void TearDown() override { SharedCodeLog::start(DeviceLog::silent()); }
};

TEST_F(SharedCodeLogTest, RepeatedFailuresAreThinnedOut) {
    // The first three are written, then each hundredth: of 250 that makes five lines. The number
    // shown counts from the very first failure.
    for (int i = 0; i < 250; ++i) SharedCodeLog::failed("test.thinned", BridgeError("it broke"));
    EXPECT_EQ(captured().take(), (std::vector<std::string>{
                                     "shared code: test.thinned failed: it broke",
                                     "shared code: test.thinned failed: it broke",
                                     "shared code: test.thinned failed: it broke",
                                     "shared code: test.thinned failed (100 times): it broke",
                                     "shared code: test.thinned failed (200 times): it broke",
                                 }));
    // Name and text are counted together: a and b come three times each, so all six lines pass. A
    // count by name alone would let only three through.
    for (int i = 0; i < 3; ++i) {
        SharedCodeLog::failed("test.alternating", BridgeError("a"));
        SharedCodeLog::failed("test.alternating", BridgeError("b"));
    }
    EXPECT_EQ(captured().take().size(), 6u);
    SharedCodeLog::failed("test.decode", DecodingError("expected a string"));
    SharedCodeLog::failed("test.other", std::runtime_error("disk full"));
    EXPECT_EQ(captured().take(),
              (std::vector<std::string>{
                  "shared code: test.decode failed: the answer did not fit: expected a string",
                  "shared code: test.other failed: disk full",
              }));
    // Plain lines follow the same rule, so the fourth is held back.
    for (int i = 0; i < 4; ++i) SharedCodeLog::repeated("map: tile broke");
    EXPECT_EQ(captured().take().size(), 3u);
}

TEST_F(SharedCodeLogTest, TableIsEmptiedPastAThousandKeys) {
    // Uses up the three lines allowed, so that another one would normally stay silent.
    for (int i = 0; i < 3; ++i) SharedCodeLog::failed("test.reset", BridgeError("again"));
    captured().take();
    // 1001 different lines push the table past its limit. The old count goes with it, and the next
    // failure is written as if it were the first.
    for (int i = 0; i < 1001; ++i) SharedCodeLog::repeated("line " + std::to_string(i));
    captured().take();
    SharedCodeLog::failed("test.reset", BridgeError("again"));
    EXPECT_EQ(captured().take(), std::vector<std::string>{"shared code: test.reset failed: again"});
}

TEST_F(SharedCodeLogTest, CoreLinesReachTheLog) {
    // A waypoint without a readable position makes the core log one error line.
    const std::string file = "<gpx creator=\"hook test\"><wpt lat=\"x\" lon=\"1\"/></gpx>";
    // This fixture sets no fake entries, so the call reaches the real core. The answer is ignored,
    // as only the logged line matters.
    Bridge::call<JSONNull>(
        "gpx.read", {}, std::span(reinterpret_cast<const std::uint8_t*>(file.data()), file.size()));
    EXPECT_EQ(
        captured().take(),
        std::vector<std::string>{
            "gpx: a file (made by hook test): 1 points left out (no position that can be read), "
            "0 times that cannot be read left out"});
}

}  // namespace
}  // namespace pathwright::kit
