// SPDX-License-Identifier: GPL-3.0-or-later
#include "call/frame.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>

#include "call/entry.h"
#include "logging/logging.h"
#include "pathwright.h"

namespace pathwright::bridge::call {
namespace {

/// The C result of one call, owned: the answer or the error text.
struct Result {
    // Tells whether text holds the answer or the error, since both share one field.
    bool answered = false;
    std::string text;
};

// The error text is used only when there is no answer. Both pointers are freed after copying, and
// either may be NULL.
Result take(char* answer, char* error) {
    Result result;
    result.answered = answer != nullptr;
    if (answer != nullptr) result.text = answer;
    if (answer == nullptr && error != nullptr) result.text = error;
    rd_string_free(answer);
    rd_string_free(error);
    return result;
}

Result cCall(const char* command, const char* arguments) {
    char* error = nullptr;
    char* answer = pw_call(command, arguments, &error);
    return take(answer, error);
}

TEST(Entries, UnknownNamesAndBrokenArgumentsFailWithTheirTexts) {
    struct Case {
        const char* command;
        const char* arguments;
        std::string_view error;
    };
    // The cases fix the order of the checks: first a name must be given, then the arguments must
    // be UTF-8, then JSON, and the name is looked up last. NULL arguments pass as none given while
    // an empty text is a parse error. ED A0 80 would encode a surrogate, which UTF-8 forbids. The
    // "a\xFF" literal is split because a following b would be read as another hex digit.
    const Case cases[] = {
        {"x", nullptr, "no such call: x"},
        {nullptr, "{", "no method given"},
        {"x", "{", "the arguments are not JSON: EOF while parsing an object at line 1 column 1"},
        {"x", "", "the arguments are not JSON: EOF while parsing a value at line 1 column 0"},
        {"x", "{} x", "the arguments are not JSON: trailing characters at line 1 column 4"},
        {"x", "{\"a\":\"\xC3\x28\"}", "the arguments are not UTF-8"},
        {"x", "\xED\xA0\x80", "the arguments are not UTF-8"},
        {"x", "null", "no such call: x"},
        {"x", "[1,2]", "no such call: x"},
        {"gpx.read ", "{}", "no such call: gpx.read "},
        {"GPX.READ", "{}", "no such call: GPX.READ"},
        {"a\xFF"
         "b",
         "{}",
         "no such call: a\xEF\xBF\xBD"
         "b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command == nullptr ? "NULL" : c.command);
        const Result result = cCall(c.command, c.arguments);
        EXPECT_FALSE(result.answered);
        EXPECT_EQ(result.text, c.error);
    }
}

// Callers that do not care about the reason may pass NULL for the error; the NULL result alone
// must then tell them of the failure.
TEST(Entries, WithoutAnErrorPointerFailuresStillReturnNull) {
    EXPECT_EQ(pw_call("x", "{", nullptr), nullptr);
    EXPECT_EQ(pw_call(nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(pw_call_bytes("x", nullptr, nullptr, 0, nullptr), nullptr);
    rd_string_free(nullptr);
}

TEST(Entries, SuccessLeavesTheErrorPointerAlone) {
    static const Command commands[] = {
        {"answer.null", [](const Request&) -> Answer { return Json(); }},
        {"answer.echo", [](const Request& request) -> Answer { return request.arguments(); }},
    };
    const Table tables[] = {{"answer.", Step::own, commands}};
    // Pointing error at a marker tells "not touched" apart from "set to NULL", which a NULL start
    // could not show.
    char marker = 0;
    char* error = &marker;
    char* answer = call(tables, "answer.null", nullptr, std::nullopt, &error);
    ASSERT_NE(answer, nullptr);
    // A JSON null is a successful answer: the text "null", not a NULL pointer.
    EXPECT_STREQ(answer, "null");
    EXPECT_EQ(error, &marker);
    rd_string_free(answer);

    // The echo shows what one pass through the tree does: keys come out sorted, the last of two
    // equal keys wins, 2.0 keeps its fraction, and a NUL character stays escaped so it cannot cut
    // the C string short.
    answer =
        call(tables, "answer.echo", R"({"b":[1,2.0,"\u0000"],"a":1,"a":2})", std::nullopt, &error);
    ASSERT_NE(answer, nullptr);
    EXPECT_STREQ(answer, R"({"a":2,"b":[1,2.0,"\u0000"]})");
    rd_string_free(answer);
}

TEST(Entries, TheFileIsPresentExactlyThroughTheBytesEntry) {
    const std::uint8_t bytes[3] = {1, 2, 3};
    EXPECT_FALSE(File(std::nullopt));
    for (const auto& [pointer, count, size] :
         {std::tuple{static_cast<const std::uint8_t*>(nullptr), std::size_t{5}, std::size_t{0}},
          std::tuple{bytes, std::size_t{0}, std::size_t{0}},
          std::tuple{bytes, std::size_t{3}, std::size_t{3}}}) {
        // A NULL pointer gives a file of size 0 whatever the count says, so the 5 is never used to
        // read memory. The file is still present, unlike the nullopt above.
        const File file = fileOf(pointer, count);
        ASSERT_TRUE(file);
        EXPECT_EQ(file->size(), size);
    }
    // The file is a view of the caller's bytes, not a copy, so they must outlive its use.
    EXPECT_EQ(fileOf(bytes, 3)->data(), bytes);
}

TEST(Frame, ErrorTextsGetBlanksForNulBytes) {
    char* error = nullptr;
    // The explicit length passes both NULs on. Each becomes a blank, giving "a b " with the
    // terminator after it, so a C caller reads the text to its end.
    setError(&error, std::string_view("a\0b\0", 4));
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(std::string(error, 5), std::string("a b \0", 5));
    rd_string_free(error);
    setError(nullptr, "nothing happens");
}

TEST(Frame, ArgumentTextKinds) {
    // NULL stands for an empty object, whereas the text "null" is a JSON null; the two are not
    // interchangeable.
    EXPECT_EQ(*read(nullptr), Json::object());
    EXPECT_EQ(*read("null"), Json());
    EXPECT_EQ(*read(" [ ] "), Json::array());
    EXPECT_EQ(*read("7"), Json(7));
}

struct Logged {
    std::vector<std::pair<std::int32_t, std::string>> lines;
};

// The log function is a plain pointer with no context argument, so what it receives has to live in
// a static shared by the tests.
Logged& logged() {
    static Logged log;
    return log;
}

void receive(std::int32_t level, const char* text) { logged().lines.emplace_back(level, text); }

void other(std::int32_t, const char*) { ADD_FAILURE() << "a second log function was used"; }

TEST(Frame, FaultsBecomeThePanicTextAndOneLogLine) {
    pw_set_log(&receive);
    // The first log function set stays in place. A second one is ignored, and fails the test if it
    // is ever called.
    pw_set_log(&other);
    struct Case {
        std::string_view what;
        Handler handler;
        std::string_view line;
    };
    // A standard exception adds its own message to the log line; anything else thrown, such as the
    // 42, is logged as "no message". The bad_alloc text is the standard library's own wording.
    const Case cases[] = {
        {"runtime_error",
         [](const Request&) -> Answer { throw std::runtime_error("index 4 past 3"); },
         "shared code: a panic in fault.test: index 4 past 3"},
        {"bad_alloc", [](const Request&) -> Answer { throw std::bad_alloc(); },
         "shared code: a panic in fault.test: std::bad_alloc"},
        {"no message", [](const Request&) -> Answer { throw 42; },
         "shared code: a panic in fault.test: no message"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what));
        const Command commands[] = {{"fault.test", c.handler}};
        const Table tables[] = {{"fault.", Step::own, commands}};
        // The log is shared, so lines from the case before would spoil the count of two below.
        logged().lines.clear();
        char* error = nullptr;
        // The first round fills error and the second passes no pointer, so error still holds the
        // first text afterwards. The cast gives both list elements the same type, which the loop
        // needs.
        for (char** out : {&error, static_cast<char**>(nullptr)}) {
            EXPECT_EQ(call(tables, "fault.test", "{}", std::nullopt, out), nullptr);
        }
        ASSERT_NE(error, nullptr);
        // The caller gets one fixed text for every fault; the details go to the log alone.
        EXPECT_STREQ(error, "the shared code hit a bug (a panic)");
        rd_string_free(error);
        // Logged for both calls, the one without an error pointer included.
        ASSERT_EQ(logged().lines.size(), 2u);
        EXPECT_EQ(logged().lines[0].first, 1);
        EXPECT_EQ(logged().lines[0].second, c.line);
        EXPECT_TRUE(logged().lines[1].second.starts_with("shared code: a panic in fault.test: "));
    }
}

TEST(Frame, TheLogHookDropsNulBytes) {
    // Setting the function again does no harm if the test above already did, and lets this test
    // run by itself.
    pw_set_log(&receive);
    logged().lines.clear();
    core::logging::error(std::string_view("a\0b", 3));
    ASSERT_EQ(logged().lines.size(), 1u);
    // NUL bytes are dropped here, giving "ab", while setError turns them into blanks and would
    // give "a b".
    EXPECT_EQ(logged().lines[0], (std::pair<std::int32_t, std::string>{1, "ab"}));
}

}  // namespace
}  // namespace pathwright::bridge::call
