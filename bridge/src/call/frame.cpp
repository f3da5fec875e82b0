// SPDX-License-Identifier: GPL-3.0-or-later
#include "call/frame.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "logging/logging.h"

namespace pathwright::bridge::call {

namespace model = core::model;

// Holds the steps around a call: reading the arguments before it, and turning its outcome into a C
// string or an error text after it. Both kinds of text are allocated through newString, except for
// a JsonBuffer, which hands over its own.
Read<Json> read(const char* arguments) { return read(arguments, {}); }

Read<Json> read(const char* arguments, std::span<const model::PackedPlace> places) {
    // NULL means no arguments, so handlers see an empty object.
    if (arguments == nullptr) return Json::object();
    auto parsed = model::parseUncheckedJson(arguments, places);
    if (std::holds_alternative<model::NotUtf8>(parsed))
        return Failure{"the arguments are not UTF-8"};
    if (auto* error = std::get_if<model::JsonSyntaxError>(&parsed)) {
        return Failure{"the arguments are not JSON: " + error->text()};
    }
    return std::get<Json>(std::move(parsed));
}

char* newString(std::string_view text) noexcept {
    // One byte more for the terminator: "ok" takes 3. It must be malloc, as rd_string_free
    // releases it with free.
    auto* copy = static_cast<char*>(std::malloc(text.size() + 1));
    if (copy == nullptr) return nullptr;
    // An empty view may have a null pointer, which memcpy must not be given.
    if (!text.empty()) std::memcpy(copy, text.data(), text.size());
    copy[text.size()] = '\0';
    return copy;
}

void setError(char** error, std::string_view text) noexcept {
    if (error == nullptr) return;
    char* copy = newString(text);
    if (copy != nullptr) {
        // A zero inside the text would end it early for a C reader, so "a", zero, "b" becomes "a
        // b".
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (copy[i] == '\0') copy[i] = ' ';
        }
    }
    *error = copy;
}

void logPanic(std::string_view entry, const Fault& fault) noexcept {
    // Building the message allocates and may throw, which must not leave a noexcept function; a
    // fixed text is logged then.
    try {
        const std::string message = fault.message ? *fault.message : "no message";
        core::logging::error("shared code: a panic in " + std::string(entry) + ": " + message);
    } catch (...) {
        core::logging::error("shared code: a panic");
    }
}

char* answer(std::string_view entry, Outcome outcome, char** error) noexcept {
    // Declared outside the try so that a fault from the call and one from printing its answer end
    // in the same log and error below.
    Fault fault;
    try {
        if (const auto* value = std::get_if<Json>(&outcome)) {
            char* result = newString(model::printJson(*value));
            if (result == nullptr) throw std::bad_alloc();
            return result;
        }
        if (auto* printed = std::get_if<PrintedJson>(&outcome)) {
            char* result = newString(printed->text);
            if (result == nullptr) throw std::bad_alloc();
            // The answer may be tens of megabytes; give them back before the caller reads it.
            std::string().swap(printed->text);
            return result;
        }
        if (auto* buffer = std::get_if<JsonBuffer>(&outcome)) return buffer->release();
        if (const auto* failure = std::get_if<Failure>(&outcome)) {
            setError(error, failure->text);
            return nullptr;
        }
        fault = std::get<Fault>(std::move(outcome));
    } catch (const std::exception& printing) {
        // Copying the reason can itself run out of memory; the fault is then logged without one.
        try {
            fault.message = printing.what();
        } catch (...) {
            fault.message.reset();
        }
    } catch (...) {
        fault.message.reset();
    }
    // The caller gets only the fixed text; the details go to the log.
    logPanic(entry, fault);
    setError(error, panicText);
    return nullptr;
}

}  // namespace pathwright::bridge::call
