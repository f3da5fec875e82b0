// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "model/json_read.h"

namespace pathwright::bridge::call {

using Json = core::model::Json;
using Failure = core::model::Failure;
template <class T>
using Read = core::model::Read<T>;
using Pair = core::model::Pair;

/// The bytes handed to a command: none through pw_call, present (maybe empty) through
/// pw_call_bytes.
using File = std::optional<std::span<const std::uint8_t>>;

/// An answer already printed as compact JSON, for answers too big to build as a tree first.
struct PrintedJson {
    std::string text;
};

/// An answer printed as compact JSON into the block handed to the caller as it stands, for
/// answers of many megabytes (no copy of them is made at the boundary).
using JsonBuffer = core::model::JsonBuffer;

/// What a command gives back: a JSON answer (null included) or the text of its failure.
/// Handlers return either directly: `return Json{{"name", name}};` or `return Failure{"no file
/// given"};`.
class Answer {
  public:
    template <class T>
    requires(!std::is_same_v<std::decay_t<T>, Failure> &&
             !std::is_same_v<std::decay_t<T>, Answer> &&
             !std::is_same_v<std::decay_t<T>, PrintedJson> &&
             !std::is_same_v<std::decay_t<T>, JsonBuffer> && std::is_constructible_v<Json, T>)
        Answer(T&& value)
        : state_(std::in_place_index<0>, std::forward<T>(value)) {}
    Answer(Failure failure) : state_(std::in_place_index<1>, std::move(failure)) {}
    Answer(PrintedJson printed) : state_(std::in_place_index<2>, std::move(printed)) {}
    Answer(JsonBuffer printed) : state_(std::in_place_index<3>, std::move(printed)) {}

    bool failed() const { return state_.index() == 1; }
    bool isPrinted() const { return state_.index() == 2; }
    const Json& value() const { return std::get<0>(state_); }
    Json& value() { return std::get<0>(state_); }
    const std::string& failure() const { return std::get<1>(state_).text; }
    PrintedJson& printed() { return std::get<2>(state_); }
    bool isBuffer() const { return state_.index() == 3; }
    JsonBuffer& buffer() { return std::get<3>(state_); }

  private:
    std::variant<Json, Failure, PrintedJson, JsonBuffer> state_;
};

/// Where a long command reports how far it is: the caller's function and its context, both
/// handed in through pw_call_progress; a command that does nothing long never calls it.
class Progress {
  public:
    Progress() = default;
    Progress(void (*report)(void*, double), void* context) : report_(report), context_(context) {}
    explicit operator bool() const { return report_ != nullptr; }
    void operator()(double fraction) const {
        if (report_ != nullptr) report_(context_, fraction);
    }

  private:
    void (*report_)(void*, double) = nullptr;
    void* context_ = nullptr;
};

/// One command call as a handler sees it: its name, its arguments and its file. The typed reads
/// give the value, or the failure "{key}: {reason}" that a handler returns to end the command:
///
///     const auto name = request.text("name");
///     if (!name) return name.failure();
///
/// A lenient argument is read with `.lenient()` or `.valueOr(...)` and never ends the command.
class Request {
  public:
    Request(std::string_view name, const Json& arguments, File file, Progress progress = {})
        : name_(name), arguments_(arguments), file_(file), progress_(progress) {}

    std::string_view name() const { return name_; }
    const Json& arguments() const { return arguments_; }
    const File& file() const { return file_; }
    /// The caller's progress, as a function for the core's long work (empty when none was given).
    std::function<void(double)> progress() const;

    /// The value under `key`; null when it is absent or the arguments are not an object.
    const Json& at(std::string_view key) const;

    Read<std::string> text(std::string_view key) const;
    /// Absent or null give none.
    Read<std::optional<std::string>> optionalText(std::string_view key) const;
    /// Any number, integers converted.
    Read<double> number(std::string_view key) const;
    /// An integer that fits 64 signed bits.
    Read<std::int64_t> wholeNumber(std::string_view key) const;
    /// An integer from 0 to 2^64-1.
    Read<std::uint64_t> count(std::string_view key) const;
    /// An integer from 0 to 255.
    Read<std::uint8_t> smallCount(std::string_view key) const;
    Read<bool> flag(std::string_view key) const;
    Read<std::vector<std::string>> texts(std::string_view key) const;
    /// An array of [a, b] number pairs.
    Read<std::vector<Pair>> line(std::string_view key) const;

    /// A record read by its reader (see core/src/model/json_read.h for writing one).
    template <class R>
    Read<R> record(std::string_view key, Read<R> (*reader)(const Json&)) const {
        return keyed(key, reader(at(key)));
    }

    /// A list of records; fails with the reason of its first bad element.
    template <class R>
    Read<std::vector<R>> list(std::string_view key, Read<R> (*reader)(const Json&)) const {
        return keyed(key, core::model::readList(at(key), reader));
    }

  private:
    template <class T>
    static Read<T> keyed(std::string_view key, Read<T> read) {
        if (read) return read;
        return Failure{std::string(key) + ": " + read.reason()};
    }

    std::string_view name_;
    const Json& arguments_;
    File file_;
    Progress progress_;
};

/// A command handler. It lives in its concern's own folder (bridge/src/gpx, bridge/src/fit, ...)
/// and is listed in one of the dispatch tables of bridge/src/call.
using Handler = Answer (*)(const Request& request);

/// One line of a dispatch table.
struct Command {
    std::string_view name;
    Handler handler;
};

}  // namespace pathwright::bridge::call
