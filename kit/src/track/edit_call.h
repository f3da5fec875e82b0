// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "bridge/bridge.h"
#include "track/track_edit.h"

namespace pathwright::kit {

/// The answer of a track or point edit command as T, handing the file's bytes along when
/// given; a failure is logged and answered.
template <class T>
CoreResult<T> editAnswer(std::string_view command, const Bridge::Arguments& arguments,
                         std::optional<std::span<const std::uint8_t>> bytes = std::nullopt) {
    return Bridge::tryCall<T>(command, arguments, bytes);
}

/// The bytes of the one file an edit command writes (answer {"data": base64}). A failed call is
/// logged; data that is not strict base64 is a failure, unlogged.
CoreResult<TrackEdit::Bytes> editedFile(std::string_view command,
                                        const Bridge::Arguments& arguments);

/// The failure of a command whose file is not strict base64.
CoreFailure notBase64(std::string_view command);

}  // namespace pathwright::kit
