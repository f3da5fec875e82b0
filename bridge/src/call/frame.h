// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <exception>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

#include "call/request.h"
#include "model/json_packed.h"

namespace pathwright::bridge::call {

/// An internal fault caught at the C boundary, with its message when it carried one.
struct Fault {
    std::optional<std::string> message;
};

/// How one call ended.
using Outcome = std::variant<Json, Failure, Fault, PrintedJson, JsonBuffer>;

/// The argument text: NULL is the empty object; otherwise it must be UTF-8 ("the arguments are not
/// UTF-8") holding one JSON value ("the arguments are not JSON: {message} at line {l} column {c}").
Read<Json> read(const char* arguments);

/// As read, with the long arrays at `places` kept packed for the command's readers.
Read<Json> read(const char* arguments, std::span<const core::model::PackedPlace> places);

/// Runs `body` (giving an Answer) so that no exception leaves it: a thrown one becomes a Fault.
template <class Body>
Outcome guard(Body&& body) noexcept {
    try {
        Answer answer = body();
        if (answer.failed()) return Failure{answer.failure()};
        if (answer.isPrinted()) return std::move(answer.printed());
        if (answer.isBuffer()) return std::move(answer.buffer());
        return std::move(answer.value());
    } catch (const std::exception& fault) {
        try {
            return Fault{std::string(fault.what())};
        } catch (...) {
            return Fault{};
        }
    } catch (...) {
        return Fault{};
    }
}

/// The C result of an outcome: the printed answer, or NULL with the error text written (a fault is
/// logged under `entry` and reported as "the shared code hit a bug (a panic)").
char* answer(std::string_view entry, Outcome outcome, char** error) noexcept;

/// The log line of a fault: "shared code: a panic in {entry}: {message or "no message"}".
void logPanic(std::string_view entry, const Fault& fault) noexcept;

/// Writes a new copy of `text` to *error, NUL bytes made blanks; nothing when error is NULL.
void setError(char** error, std::string_view text) noexcept;

/// A copy of `text` that rd_string_free releases; NULL when memory runs out.
char* newString(std::string_view text) noexcept;

/// The fault of a caught exception, with its message when one can be copied.
inline Fault faultOf(const std::exception& fault) noexcept {
    try {
        return Fault{std::string(fault.what())};
    } catch (...) {
        return Fault{};
    }
}

/// Runs the body of a direct entry (rd_, bm_) so that no exception leaves it: a fault is logged
/// under the entry's name (a text, or a function making it) and the entry answers `failed()`.
template <class Name, class Body, class Failed>
auto guardEntry(const Name& entry, Body&& body, Failed&& failed) noexcept -> decltype(body()) {
    Fault caught;
    try {
        return body();
    } catch (const std::exception& fault) {
        caught = faultOf(fault);
    } catch (...) {
    }
    try {
        if constexpr (std::is_invocable_v<const Name&>)
            logPanic(entry(), caught);
        else
            logPanic(entry, caught);
    } catch (...) {
        logPanic("an entry", caught);
    }
    return failed();
}

inline constexpr std::string_view panicText = "the shared code hit a bug (a panic)";

}  // namespace pathwright::bridge::call
