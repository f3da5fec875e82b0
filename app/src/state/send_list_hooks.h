// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

namespace pathwright::app {

/// The memory free for opening a file now, in bytes; none when it is not known.
using AvailableMemory = std::function<std::optional<std::uint64_t>()>;

/// Puts another source of the free memory in place (tests); an empty one puts the system's back.
void setAvailableMemory(AvailableMemory source);

/// How many bytes of memory a byte of a track file takes as it opens into the list to send,
/// with a margin over what the largest files measure.
inline constexpr std::uint64_t openingBytesPerFileByte = 5;

/// Fills the model's hooks of the list to send: the coalesced rebuild, free version names and
/// the next queued map.
void installSendListHooks();

}  // namespace pathwright::app
