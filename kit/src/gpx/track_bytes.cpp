// SPDX-License-Identifier: GPL-3.0-or-later
#include "gpx/track_bytes.h"

#include <cstring>

namespace pathwright::kit::TrackBytes {

Kind of(std::span<const std::uint8_t> head) {
    // 0 header size (12 or 14), 4 data size, 8 ".FIT"
    if (head.size() >= 12 && head[0] >= 12 && std::memcmp(head.data() + 8, ".FIT", 4) == 0)
        return Kind::fit;
    std::size_t at = 0;
    if (head.size() >= 3 && head[0] == 0xEF && head[1] == 0xBB && head[2] == 0xBF) at = 3;
    // UTF-16 with its mark, or without one ("<" beside a zero byte): the GPX reader decodes it.
    if (head.size() >= 2 &&
        ((head[0] == 0xFE && head[1] == 0xFF) || (head[0] == 0xFF && head[1] == 0xFE) ||
         (head[0] == '<' && head[1] == 0) || (head[0] == 0 && head[1] == '<')))
        return Kind::xml;
    while (at < head.size() &&
           (head[at] == ' ' || head[at] == '\t' || head[at] == '\r' || head[at] == '\n'))
        ++at;
    // An empty or blank file is left to the GPX reader, which says what it lacks.
    if (at == head.size() || head[at] == '<') return Kind::xml;
    return Kind::unknown;
}

}  // namespace pathwright::kit::TrackBytes
