// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string_view>
#include <utility>

#include "bridge/bridge.h"

namespace pathwright::kit {

/// Runs one command for a caller that answers a fallback: a failed call or an answer that does not
/// decode is logged through the failed-call log and gives none (Bridge::tryCall).
template <class T>
std::optional<T> loggedCall(std::string_view command, const Bridge::Arguments& arguments) {
    auto answer = Bridge::tryCall<T>(command, arguments);
    if (!answer) return std::nullopt;
    return std::move(answer).value();
}

/// As loggedCall, giving the fallback on a failure.
template <class T>
T loggedCallOr(std::string_view command, const Bridge::Arguments& arguments, T fallback) {
    auto answer = loggedCall<T>(command, arguments);
    return answer ? std::move(*answer) : std::move(fallback);
}

}  // namespace pathwright::kit
