// SPDX-License-Identifier: GPL-3.0-or-later
#include "trip/trip_words.h"

#include <fmt/format.h>

#include <chrono>

#include "bridge/bridge.h"
#include "bridge/shared_code_log.h"

namespace pathwright::kit {
namespace {

// One words call with one argument; the text under `key`, or none.
std::optional<std::string> word(const char* argument, std::optional<Json> value, const char* key) {
    // Everything runs inside the try, because the TripWords methods promise not to throw and have
    // no handler of their own.
    try {
        const Json answer = Bridge::call<Json>("words", {{argument, std::move(value)}});
        const auto found = answer.is_object() ? answer.find(key) : answer.end();
        if (answer.is_object() && found != answer.end() && found->is_string())
            return found->get<std::string>();
        // Thrown only to reach the handler below, so a wrongly shaped answer is logged like a
        // failed call. An object that merely lacks the text returns none without a log line.
        if (!answer.is_object()) throw DecodingError("expected struct Words");
        return std::nullopt;
    } catch (const std::exception& e) {
        SharedCodeLog::failed("words", e);
        return std::nullopt;
    }
}

}  // namespace

std::string TripWords::clock(std::int64_t minutes) {
    return word("minutes", Bridge::value(minutes), "clock").value_or("");
}

std::string TripWords::hours(double seconds) {
    return word("seconds", Bridge::value(seconds), "hours").value_or("");
}

std::string TripWords::stay(std::int64_t minutes) {
    return word("stay", Bridge::value(minutes), "stay").value_or("");
}

std::string TripWords::day(SystemTime date) {
    // floor rounds towards the past, so one second before 1970 began falls on 1969-12-31; a plain
    // cast would truncate it to 1970-01-01.
    const std::chrono::year_month_day ymd{std::chrono::floor<std::chrono::days>(date)};
    const std::string text =
        fmt::format("{:04}-{:02}-{:02}", static_cast<int>(ymd.year()),
                    static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()));
    // The text sent doubles as the fallback, so a day label is not blank when the core gives no
    // word.
    return word("date", Bridge::value(text), "day").value_or(text);
}

}  // namespace pathwright::kit
