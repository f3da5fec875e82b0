// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace pathwright::core::logging {

/// Where the core's lines go: a level (0 note, 1 error) and the text as bytes with a length.
using Sink = void (*)(std::uint32_t level, const char* text, std::size_t length);

inline constexpr std::uint32_t noteLevel = 0;
inline constexpr std::uint32_t errorLevel = 1;

/// Fills the sink once; later calls keep the first one.
void setLog(Sink sink);

/// A note; dropped while no sink is set. Never fails.
void note(std::string_view text);

/// An error; dropped while no sink is set. Never fails.
void error(std::string_view text);

/// An error that may recur: written at its 1st, 2nd, 3rd, 100th, 200th ... occurrence, from the
/// 100th on with " ({n} times)". Counted even while no sink is set.
void errorRepeated(std::string_view text);

/// An error counted by its kind: the 1st, 2nd and 3rd of a kind are written as they are, later
/// ones only at every hundredth, as message + " ({n} like it)". Never fails.
void errorOfKind(std::string_view kind, std::string_view message);

}  // namespace pathwright::core::logging
