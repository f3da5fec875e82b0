// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <span>

namespace pathwright::kit::TrackBytes {

/// What a track file holds, told by its first bytes rather than its name.
enum class Kind {
    xml,      ///< text that starts as XML (or nothing at all): read as GPX
    fit,      ///< a FIT file: a course, an activity or some other record of a unit
    unknown,  ///< neither
};

/// The kind of a file from its bytes (the first few decide, past any blank before XML).
Kind of(std::span<const std::uint8_t> head);

}  // namespace pathwright::kit::TrackBytes
