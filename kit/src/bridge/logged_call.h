#pragma once

#include <exception>
#include <optional>
#include <string_view>
#include <utility>

#include "bridge/bridge.h"
#include "bridge/shared_code_log.h"

namespace pathwright::kit {

/// Runs one command for a caller that never throws: a failure of any kind is logged through the
/// failed-call log and gives none.
template <class T>
std::optional<T> loggedCall(std::string_view command, const Bridge::Arguments& arguments) {
    try {
        return Bridge::call<T>(command, arguments);
    } catch (const std::exception& e) {
        SharedCodeLog::failed(command, e);
        return std::nullopt;
    }
}

/// As loggedCall, giving the fallback on a failure.
template <class T>
T loggedCallOr(std::string_view command, const Bridge::Arguments& arguments, T fallback) {
    auto answer = loggedCall<T>(command, arguments);
    return answer ? std::move(*answer) : std::move(fallback);
}

}  // namespace pathwright::kit
