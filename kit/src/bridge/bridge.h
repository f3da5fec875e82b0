// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <exception>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/result.h"
#include "bridge/codec.h"

namespace pathwright::kit {

/// The one error the app side raises when the core reports a failure; carries the core's text.
class BridgeError : public std::exception {
  public:
    explicit BridgeError(std::string message) : message_(std::move(message)) {}
    const std::string& message() const { return message_; }
    const char* what() const noexcept override { return message_.c_str(); }
    friend bool operator==(const BridgeError& a, const BridgeError& b) {
        return a.message_ == b.message_;
    }

  private:
    std::string message_;
};

/// A core command that failed, or whose answer did not decode: the command and what went wrong.
struct CoreFailure {
    std::string command;
    std::string message;

    /// The sentence the user sees: the core's own text.
    const std::string& sentence() const { return message; }
    friend bool operator==(const CoreFailure&, const CoreFailure&) = default;
};

/// The answer of a core command, or why there is none.
template <class T>
using CoreResult = base::Result<T, CoreFailure>;

/// The C entries Bridge calls; tests put their own in to see what is freed.
struct CoreEntries {
    char* (*call)(const char* command, const char* arguments, char** error);
    char* (*callBytes)(const char* command, const char* arguments, const std::uint8_t* bytes,
                       std::size_t count, char** error);
    void (*free)(char* text);
};

/// An answer's text in the block the core gave it in, freed when this goes: an answer of many
/// megabytes is read where it lies rather than copied first.
class AnswerText {
  public:
    AnswerText(char* text, void (*free)(char*)) : text_(text), free_(free) {}
    AnswerText(AnswerText&& other) noexcept
        : text_(std::exchange(other.text_, nullptr)), free_(other.free_) {}
    AnswerText& operator=(AnswerText&&) = delete;
    AnswerText(const AnswerText&) = delete;
    ~AnswerText() {
        if (text_) free_(text_);
    }
    std::string_view view() const { return text_ ? std::string_view(text_) : std::string_view(); }

  private:
    char* text_;
    void (*free_)(char*);
};

/// Calls core commands by name with typed arguments and typed answers, on the calling thread.
class Bridge {
  public:
    /// Argument name to value; an absent value is left out of the JSON object.
    using Arguments = std::vector<std::pair<std::string, std::optional<Argument>>>;

    /// The encoded form of one argument value.
    template <class T>
    static std::optional<Json> value(const T& v) {
        return Codec<T>::encode(v);
    }
    template <class T>
    static std::optional<Json> value(const std::optional<T>& v) {
        if (!v) return std::nullopt;
        return Codec<T>::encode(*v);
    }
    static std::optional<Json> value(const char* v) { return Json(v); }
    static std::optional<Json> value(std::string_view v) { return Json(std::string(v)); }

    /// The arguments as one compact JSON object.
    static std::string arguments(const Arguments& arguments);

    /// Runs the command and reads its answer as T; throws BridgeError or DecodingError.
    template <class T>
    static T call(std::string_view command, const Arguments& arguments) {
        return decode<T>(callText(command, arguments, std::nullopt));
    }

    /// As call, handing the bytes of a file along.
    template <class T>
    static T call(std::string_view command, const Arguments& arguments,
                  std::span<const std::uint8_t> bytes) {
        return decode<T>(callText(command, arguments, bytes));
    }

    /// Runs the command and reads its answer as T; a failed call or an answer that does not
    /// decode is logged through SharedCodeLog::failed and given as a CoreFailure.
    template <class T>
    static CoreResult<T> tryCall(std::string_view command, const Arguments& arguments,
                                 std::optional<std::span<const std::uint8_t>> bytes = {}) {
        return tryCall<T>(command, arguments, bytes,
                          [](std::string_view answer) { return decode<T>(answer); });
    }

    /// As tryCall, reading the answer text with `read` (which may throw DecodingError); a `read`
    /// that takes a std::string_view reads it in the core's block, without a copy.
    template <class T, class Read>
    static CoreResult<T> tryCall(std::string_view command, const Arguments& arguments,
                                 std::optional<std::span<const std::uint8_t>> bytes, Read&& read) {
        try {
            const AnswerText answer = callAnswer(command, arguments, bytes);
            if constexpr (std::is_invocable_v<Read, std::string_view>)
                return CoreResult<T>(read(answer.view()));
            else
                return CoreResult<T>(read(std::string(answer.view())));
        } catch (const BridgeError& e) {
            return failure(command, e);
        } catch (const DecodingError& e) {
            return failure(command, e);
        } catch (const Json::exception& e) {
            return failure(command, DecodingError(e.what()));
        }
    }

    /// Logs the failure of a command (SharedCodeLog::failed) and gives it as a value.
    static CoreFailure failure(std::string_view command, const std::exception& error);

    /// The answer's JSON text; throws BridgeError.
    static std::string callText(std::string_view command, const Arguments& arguments,
                                std::optional<std::span<const std::uint8_t>> bytes);
    /// The same, in the core's own block.
    static AnswerText callAnswer(std::string_view command, const Arguments& arguments,
                                 std::optional<std::span<const std::uint8_t>> bytes);

    /// Reads an answer text as T; throws DecodingError.
    template <class T>
    static T decode(std::string_view answer) {
        Json parsed;
        try {
            parsed = Json::parse(answer.begin(), answer.end());
        } catch (const Json::exception& e) {
            throw DecodingError(e.what());
        }
        try {
            return Codec<T>::decode(parsed);
        } catch (const Json::exception& e) {
            throw DecodingError(e.what());
        }
    }

    /// Replaces the C entries (tests only); gives back the ones that were in use.
    static CoreEntries useEntries(CoreEntries entries);
};

}  // namespace pathwright::kit
