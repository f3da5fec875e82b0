// SPDX-License-Identifier: GPL-3.0-or-later
#include "call/entry.h"

#include "call/frame.h"
#include "call/packed_arguments.h"
#include "text/utf8.h"

namespace pathwright::bridge::call {

// Carries one call from C strings to a C result: it reads the name and the arguments, dispatches
// inside the guard, and lets answer turn the outcome into a text or an error.
char* call(Tables tables, const char* command, const char* arguments, File file, char** error,
           Progress progress) noexcept {
    if (command == nullptr) {
        setError(error, "no method given");
        return nullptr;
    }
    std::string name;
    // The name is needed after the guard too, so it is made outside. It has its own catch because
    // an exception leaving a noexcept function would end the process.
    try {
        name = core::text::utf8::lenient(command);
    } catch (...) {
        logPanic("pw_call", Fault{});
        setError(error, panicText);
        return nullptr;
    }
    Outcome outcome = guard([&]() -> Answer {
        // The name comes first, since it selects the packed places for reading the arguments.
        Read<Json> arguments_ = read(arguments, packedPlaces(name));
        if (!arguments_) return arguments_.failure();
        return callWith(tables, Request(name, *arguments_, file, progress));
    });
    return answer(name, std::move(outcome), error);
}

File fileOf(const std::uint8_t* bytes, std::size_t count) {
    if (bytes == nullptr || count == 0) return std::span<const std::uint8_t>();
    return std::span<const std::uint8_t>(bytes, count);
}

}  // namespace pathwright::bridge::call
