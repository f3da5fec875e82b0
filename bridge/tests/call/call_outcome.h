// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "call/dispatch.h"
#include "call/entry.h"
#include "call/frame.h"
#include "call/packed_arguments.h"
#include "pathwright.h"

namespace pathwright::bridge::testing {

/// What one call through the C interface gave, with both strings freed.
struct Outcome {
    std::optional<std::string> answer;
    std::optional<std::string> error;
};

inline Outcome take(char* answer, char* error) {
    Outcome out;
    if (answer) out.answer = answer;
    if (error) out.error = error;
    rd_string_free(answer);
    rd_string_free(error);
    return out;
}

/// The call with every argument read into a tree, none kept packed.
inline Outcome callAsTrees(const char* command, const char* arguments, call::File file) {
    const std::string name(command);
    call::Outcome outcome = call::guard([&]() -> call::Answer {
        call::Read<call::Json> read = call::read(arguments);
        if (!read) return read.failure();
        return call::callWith(call::Request(name, *read, file));
    });
    char* error = nullptr;
    char* answer = call::answer(name, std::move(outcome), &error);
    return take(answer, error);
}

/// Commands whose readers take some arguments packed answer every input as they do when all of
/// it is read into a tree.
inline Outcome sameAsTrees(const char* command, const char* arguments, call::File file,
                           Outcome outcome) {
    // A split's new stops have fresh ids, so no two of its answers are the same.
    if (command == nullptr || call::packedPlaces(command).empty() ||
        std::string_view(command) == "trip.split")
        return outcome;
    const Outcome trees = callAsTrees(command, arguments, file);
    EXPECT_EQ(outcome.answer, trees.answer) << command << " " << arguments;
    EXPECT_EQ(outcome.error, trees.error) << command << " " << arguments;
    return outcome;
}

/// The arguments may be NULL, as a C caller may pass them.
inline Outcome call(const char* command, const char* arguments = "{}") {
    char* error = nullptr;
    char* answer = pw_call(command, arguments, &error);
    return sameAsTrees(command, arguments, std::nullopt, take(answer, error));
}

inline Outcome call(const char* command, const std::string& arguments) {
    return call(command, arguments.c_str());
}

inline Outcome callBytes(const char* command, const std::string& bytes,
                         const std::string& arguments = "{}") {
    char* error = nullptr;
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    char* answer = pw_call_bytes(command, arguments.c_str(), data, bytes.size(), &error);
    return sameAsTrees(command, arguments.c_str(), call::fileOf(data, bytes.size()),
                       take(answer, error));
}

/// The answer read as a tree; a call that failed fails the test and gives null.
inline nlohmann::json answerOf(const Outcome& outcome) {
    EXPECT_TRUE(outcome.answer) << outcome.error.value_or("");
    return outcome.answer ? nlohmann::json::parse(*outcome.answer) : nlohmann::json();
}

inline nlohmann::json answerOf(const char* command, const nlohmann::json& arguments) {
    const Outcome out = call(command, arguments.dump());
    EXPECT_FALSE(out.error) << command << ": " << out.error.value_or("");
    return out.answer ? nlohmann::json::parse(*out.answer) : nlohmann::json();
}

}  // namespace pathwright::bridge::testing
