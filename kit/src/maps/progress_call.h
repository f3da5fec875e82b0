// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "bridge/bridge.h"

namespace pathwright::kit {

/// Runs a core command through the entry that reports progress: `progress` (0 to 1, may be empty)
/// is called on this thread during the call. The answer read with `read` (which may throw
/// DecodingError), or the failure, logged as Bridge::tryCall logs it.
std::string progressCallText(std::string_view command, const Bridge::Arguments& arguments,
                             const std::function<void(double)>& progress);

template <class T, class Read>
CoreResult<T> progressCall(std::string_view command, const Bridge::Arguments& arguments,
                           const std::function<void(double)>& progress, Read&& read) {
    try {
        return CoreResult<T>(read(progressCallText(command, arguments, progress)));
    } catch (const BridgeError& e) {
        return Bridge::failure(command, e);
    } catch (const DecodingError& e) {
        return Bridge::failure(command, e);
    } catch (const Json::exception& e) {
        return Bridge::failure(command, DecodingError(e.what()));
    }
}

}  // namespace pathwright::kit
