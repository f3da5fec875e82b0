#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "bridge/bridge.h"
#include "bridge/shared_code_log.h"
#include "track/track_edit.h"

namespace pathwright::kit {

/// The answer of a track or point edit command as T, handing the file's bytes along when
/// given; a failure is logged and thrown on.
template <class T>
T editAnswer(std::string_view command, const Bridge::Arguments& arguments,
             std::optional<std::span<const std::uint8_t>> bytes = std::nullopt) {
    try {
        return Bridge::decode<T>(Bridge::callText(command, arguments, bytes));
    } catch (const std::exception& e) {
        SharedCodeLog::failed(command, e);
        throw;
    }
}

/// The bytes of the one file an edit command writes (answer {"data": base64}). A failed call is
/// logged and thrown on; data that is not strict base64 is thrown on unlogged.
TrackEdit::Bytes editedFile(std::string_view command, const Bridge::Arguments& arguments);

}  // namespace pathwright::kit
