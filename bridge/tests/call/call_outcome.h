#pragma once

#include <cstdint>
#include <optional>
#include <string>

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

/// The arguments may be NULL, as a C caller may pass them.
inline Outcome call(const char* command, const char* arguments = "{}") {
    char* error = nullptr;
    char* answer = pw_call(command, arguments, &error);
    return take(answer, error);
}

inline Outcome call(const char* command, const std::string& arguments) {
    return call(command, arguments.c_str());
}

inline Outcome callBytes(const char* command, const std::string& bytes,
                         const std::string& arguments = "{}") {
    char* error = nullptr;
    char* answer =
        pw_call_bytes(command, arguments.c_str(),
                      reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), &error);
    return take(answer, error);
}

}  // namespace pathwright::bridge::testing
