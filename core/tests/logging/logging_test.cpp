// SPDX-License-Identifier: GPL-3.0-or-later
#include "logging/logging.h"

#include <gtest/gtest.h>

#include "testkit/log_capture.h"

namespace pathwright::core::logging {
namespace {

// Tests the core's logging functions through a captured sink: plain lines with their level, and
// the counting that thins out repeated errors. The capture outlives a single test, so each one
// empties it before the calls it checks. Text is passed on with its length, so a zero byte inside
// it must survive.
TEST(Logging, NotesAndErrorsKeepTheirLevel) {
    auto& capture = testkit::LogCapture::install(logging::setLog);
    capture.take();
    note("history: kept 3 tracks");
    error(std::string_view("gpx: a\0b", 8));
    const auto lines = capture.take();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].level, noteLevel);
    EXPECT_EQ(lines[0].text, "history: kept 3 tracks");
    EXPECT_EQ(lines[1].level, errorLevel);
    EXPECT_EQ(lines[1].text, std::string("gpx: a\0b", 8));
}

TEST(Logging, RepeatedErrorsAreWrittenAtOneTwoThreeAndEveryHundredth) {
    auto& capture = testkit::LogCapture::install(logging::setLog);
    capture.take();
    // 350 calls give six lines: calls 1, 2 and 3 as they are, then 100, 200 and 300 with the count
    // added.
    for (int i = 0; i < 350; ++i) errorRepeated("gpx: a time could not be read");
    const auto lines = capture.take();
    std::vector<std::string> texts;
    for (const auto& line : lines) {
        EXPECT_EQ(line.level, errorLevel);
        texts.push_back(line.text);
    }
    const std::string text = "gpx: a time could not be read";
    EXPECT_EQ(texts, (std::vector<std::string>{text, text, text, text + " (100 times)",
                                               text + " (200 times)", text + " (300 times)"}));
}

TEST(Logging, ManyDifferentTextsStartTheCountAfresh) {
    auto& capture = testkit::LogCapture::install(logging::setLog);
    const std::string text = "map: one that recurs";
    for (int i = 0; i < 3; ++i) errorRepeated(text);
    // 1001 distinct texts in the table (this one among them) before the next count.
    for (int i = 0; i < 1000; ++i) errorRepeated("distinct " + std::to_string(i));
    capture.take();
    // Had the old count gone on, this would be the fourth call and write nothing; one plain line
    // shows that the count began again at one.
    errorRepeated(text);
    const auto lines = capture.take();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, text);
}

TEST(Logging, ErrorsOfAKindAreCountedByKindWhateverTheirText) {
    auto& capture = testkit::LogCapture::install(logging::setLog);
    capture.take();
    // The kind is what gets counted, but the text of the current call is what gets written, so
    // call 100 reports tile 100 and not the first text.
    for (int i = 1; i <= 200; ++i) errorOfKind("tile NOD unreadable", "tile " + std::to_string(i));
    // A text equal to the kind keeps a count of its own.
    errorRepeated("tile NOD unreadable");
    std::vector<std::string> texts;
    for (const auto& line : capture.take()) texts.push_back(line.text);
    EXPECT_EQ(texts,
              (std::vector<std::string>{"tile 1", "tile 2", "tile 3", "tile 100 (100 like it)",
                                        "tile 200 (200 like it)", "tile NOD unreadable"}));
}

}  // namespace
}  // namespace pathwright::core::logging
