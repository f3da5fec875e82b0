// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "../call/call_outcome.h"

namespace {

using namespace pathwright::bridge::testing;

// Sends JSON argument texts to the storages.check and history.archiveKey commands through call,
// and reads back either an answer or an error. The checks carry state by hand: the seen counts one
// call answers are what the next is given. Refused arguments must be reported under the name of
// the argument at fault.
TEST(StoragesCommand, AnswersTheMemoryAndTheMessage) {
    const auto first =
        call("storages.check", R"({"seen":{},"unit":"3","present":["Internal","SD"]})");
    ASSERT_TRUE(first.answer) << first.error.value_or("");
    EXPECT_EQ(nlohmann::json::parse(*first.answer),
              nlohmann::json::parse(
                  R"({"seen":{"3":{"Internal":0,"SD":0}},"missing":[],"message":null})"));

    // SD is absent for the first time here, so its count goes from 0 to 1, and that single miss is
    // enough for it to be listed and for a message.
    const auto second =
        call("storages.check",
             R"({"seen":{"3":{"Internal":0,"SD":0}},"unit":"3","present":["Internal"]})");
    ASSERT_TRUE(second.answer) << second.error.value_or("");
    const auto answer = nlohmann::json::parse(*second.answer);
    EXPECT_EQ(answer["seen"], nlohmann::json::parse(R"({"3":{"Internal":0,"SD":1}})"));
    EXPECT_EQ(answer["missing"], nlohmann::json::parse(R"(["SD"])"));
    EXPECT_TRUE(answer["message"].get<std::string>().starts_with("The GPS's SD is not showing"));
}

TEST(StoragesCommand, BadArgumentsNameTheArgument) {
    struct Case {
        const char* arguments;
        const char* errorStart;
    };
    // A count has to fit an unsigned 32-bit number: -1 is below the range and 4294967296 is 2^32,
    // one above its largest value.
    const Case cases[] = {
        {R"({"unit":"3","present":[]})", "seen: "},
        {R"({"seen":{"3":{"SD":-1}},"unit":"3","present":[]})", "seen: "},
        {R"({"seen":{"3":{"SD":4294967296}},"unit":"3","present":[]})", "seen: "},
        {R"({"seen":{"3":[1]},"unit":"3","present":[]})", "seen: "},
        {R"({"seen":{},"present":[]})", "unit: "},
        {R"({"seen":{},"unit":"3","present":"SD"})", "present: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        const auto out = call("storages.check", c.arguments);
        ASSERT_TRUE(out.error);
        EXPECT_TRUE(out.error->starts_with(c.errorStart)) << *out.error;
    }
}

// The key is the name and the size joined by a bar, answered as a JSON string, hence the quotes in
// the expected text.
TEST(HistoryArchiveKey, AnswersTheKeyWithoutAnOpenHistory) {
    const auto out = call("history.archiveKey", R"({"name":"A.fit","size":12})");
    ASSERT_TRUE(out.answer) << out.error.value_or("");
    EXPECT_EQ(*out.answer, "\"A.fit|12\"");
    const auto bad = call("history.archiveKey", R"({"name":"A.fit","size":-1})");
    ASSERT_TRUE(bad.error);
    EXPECT_TRUE(bad.error->starts_with("size: ")) << *bad.error;
}

}  // namespace
