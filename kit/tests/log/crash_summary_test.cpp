// SPDX-License-Identifier: GPL-3.0-or-later
#include "log/crash_summary.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace pathwright::kit {
namespace {

using nlohmann::json;

// Checks the one-line summary that CrashSummary::summary draws from a report's text. This helper
// joins a header and a body, each dumped as one line of JSON, into the form a report has. The
// tests vary which parts are there and what types they have, then check the length limits and the
// list of frames. An empty summary means that the form was right but nothing was known, while no
// value means that the text is not a report.
std::string report(const json& header, const json& body) {
    return header.dump() + "\n" + body.dump();
}

TEST(CrashSummary, NamesEachPartThatIsThere) {
    const json header = {{"timestamp", "2025-03-14 09:26:53 +0000"}, {"app_version", "1.4"}};
    // The text what names the case in a failure message; expected is the complete summary,
    // separators included.
    struct Case {
        const char* what;
        json header;
        json body;
        std::string expected;
    };
    // The parts are joined by ", " and a missing one leaves no separator behind. An exception
    // object without a type gives "?", but an exception that is not an object is left out
    // entirely. In the asi case blank lines vanish, and "Pathwright" comes before "libc" because
    // the JSON library sorts keys by byte value, capitals first.
    const Case cases[] = {
        {"nothing known", json::object(), json::object(), ""},
        {"header only", header, json::object(), "2025-03-14 09:26:53 +0000, version 1.4"},
        {"type and signal",
         json::object(),
         {{"exception", {{"type", "EXC_CRASH"}, {"signal", "SIGABRT"}}}},
         "EXC_CRASH (SIGABRT)"},
        {"signal without type",
         json::object(),
         {{"exception", {{"signal", "SIGABRT"}}}},
         "? (SIGABRT)"},
        {"numeric signal",
         json::object(),
         {{"exception", {{"type", "x"}, {"signal", 6}}}},
         "x (6)"},
        {"neither", json::object(), {{"exception", json::object()}}, "?"},
        {"wrong types count as missing",
         {{"timestamp", 5}, {"app_version", true}},
         {{"exception", "EXC"}, {"termination", {{"indicator", 3}}}},
         ""},
        {"termination", json::object(), {{"termination", {{"indicator", "Aborted"}}}}, "Aborted"},
        {"asi lines trimmed and joined",
         json::object(),
         {{"asi",
           {{"Pathwright", {"  uncaught exception: bad map \n", "", "  "}},
            {"libc", {"abort() called"}}}}},
         "uncaught exception: bad map abort() called"},
        {"all in order",
         header,
         {{"exception", {{"type", "SEGV_MAPERR at 0x10"}, {"signal", "SIGSEGV"}}},
          {"termination", {{"indicator", "Segmentation fault"}}},
          {"usedImages", {{{"name", "pathwright"}}}},
          {"faultingThread", 0},
          {"threads", {{{"frames", {{{"imageIndex", 0}, {"imageOffset", 4660}}}}}}}},
         "2025-03-14 09:26:53 +0000, version 1.4, SEGV_MAPERR at 0x10 (SIGSEGV), Segmentation "
         "fault, "
         "crashed in: pathwright +4660"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(CrashSummary::summary(report(c.header, c.body)), c.expected);
    }
}

TEST(CrashSummary, ApplicationSpecificTextIsCutAt300Characters) {
    // 299 letters and three accented ones make 302 characters. One accented letter fits within
    // 300; as it takes two bytes, this also shows that the limit counts characters and not bytes.
    std::string line(299, 'a');
    auto summary = CrashSummary::summary(
        report(json::object(), {{"asi", {{"x", {line + "\u00e9\u00e9\u00e9"}}}}}));
    EXPECT_EQ(summary, line + "\u00e9");
}

TEST(CrashSummary, WritesTheFirstEightFramesOfTheCrashedThread) {
    json frames = json::array();
    // Twelve frames are more than the eight written. They alternate between the two images, so
    // even numbers belong to pathwright and odd ones to libc.so.6, apart from those replaced
    // below.
    for (int i = 0; i < 12; ++i)
        frames.push_back({{"imageIndex", i % 2}, {"symbol", "f" + std::to_string(i)}});
    frames[1] = {{"imageIndex", 9}, {"imageOffset", 12}};  // out of range: "?"
    frames[2] = {{"imageIndex", 0}};                       // no symbol, no offset: +0
    // A symbol of 130 characters is cut to 120 in the summary.
    frames[3] = {{"imageIndex", 1}, {"symbol", std::string(130, 's')}};
    // The crashed thread is the second one. The first has no frames, so taking the wrong thread
    // would give an empty summary.
    json body = {{"usedImages", {{{"name", "pathwright"}}, {{"name", "libc.so.6"}}}},
                 {"faultingThread", 1},
                 {"threads", {{{"frames", json::array()}}, {{"frames", frames}}}}};
    EXPECT_EQ(
        CrashSummary::summary(report(json::object(), body)),
        "crashed in: pathwright f0 \u2190 ? +12 \u2190 pathwright +0 \u2190 libc.so.6 " +
            std::string(120, 's') +
            " \u2190 pathwright f4 \u2190 libc.so.6 f5 \u2190 pathwright f6 \u2190 libc.so.6 f7");

    // The index is past the end, negative, not a number, or names the thread without frames. Each
    // time the part is left out and the rest of the report still counts as valid.
    for (const json& thread : {json(5), json(-1), json("1"), json(0)}) {
        body["faultingThread"] = thread;
        EXPECT_EQ(CrashSummary::summary(report(json::object(), body)), "") << thread;
    }
}

TEST(CrashSummary, TextNotInTheFormGivesNothing) {
    // In turn: no second line, a header that is not an object, a body that is not an object, a
    // body and a header that are not JSON, and no text at all.
    for (const char* text :
         {"{\"timestamp\": \"x\"}", "[1]\n{}", "{}\n[1]", "{}\nnot json", "{broken\n{}", ""})
        EXPECT_EQ(CrashSummary::summary(text), std::nullopt) << text;
    // A newline after the body is accepted. The result is an empty text and not a missing value,
    // as both objects were read.
    EXPECT_EQ(CrashSummary::summary("{}\n{}\n"), "");
}

}  // namespace
}  // namespace pathwright::kit
