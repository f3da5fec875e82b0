// SPDX-License-Identifier: GPL-3.0-or-later
// A tile's road polylines found by (subdivision, index), as the NET records name them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "tile/rgn.h"

namespace pathwright::roads {

// The road polylines of a tile by (subdivision, index): a slot for every index from a
// subdivision's first road line to its last, so a look-up is two reads. The slots are at most
// as many as the tile's lines of the level. Where two share a key, the first listed is found, as
// a map's first insertion would be.
class SortedPolylines {
  public:
    using Key = std::pair<uint16_t, uint8_t>;
    explicit SortedPolylines(const std::vector<Polyline>& all) {
        // The tile lists its lines by key, which is checked first; a list that is not is sorted,
        // stably.
        const Polyline* before = nullptr;
        for (const Polyline& line : all) {
            if (!line.road) continue;
            if (before != nullptr && keyOf(line) < keyOf(*before)) {
                const std::vector<const Polyline*> sorted = ordered(all);
                build(sorted.size(), [&](size_t k) { return sorted[k]; });
                return;
            }
            before = &line;
        }
        build(all.size(), [&](size_t k) { return all[k].road ? &all[k] : nullptr; });
    }
    const Polyline* find(const Key& key) const {
        if (key.first >= ranges_.size()) return nullptr;
        const Range& range = ranges_[key.first];
        if (key.second < range.low || key.second - range.low >= range.count) return nullptr;
        return lines_[range.base + key.second - range.low];
    }

  private:
    // Fills the ranges and slots from lines in key order, lineAt(k) for k below `count` (nullptr
    // for one to pass over). The lines of one subdivision come together, by index, so each one's
    // slot is the next or lies beyond gaps of none.
    template <class LineAt>
    void build(size_t count, LineAt&& lineAt) {
        for (size_t k = count; k-- > 0;)
            if (const Polyline* last = lineAt(k)) {
                ranges_.resize(size_t{last->subdivision} + 1);
                break;
            }
        lines_.reserve(count);
        const Polyline* before = nullptr;
        for (size_t k = 0; k < count; ++k) {
            const Polyline* line = lineAt(k);
            if (line == nullptr) continue;
            Range& range = ranges_[line->subdivision];
            if (before == nullptr || before->subdivision != line->subdivision) {
                range.base = static_cast<uint32_t>(lines_.size());
                range.low = line->index;
            }
            before = line;
            const size_t at = range.base + size_t{line->index} - range.low;
            if (at < lines_.size()) continue;  // a second line of one key: the first is found
            lines_.resize(at, nullptr);
            lines_.push_back(line);
            range.count = static_cast<uint16_t>(line->index - range.low + 1);
        }
    }
    static Key keyOf(const Polyline& line) { return {line.subdivision, line.index}; }
    static std::vector<const Polyline*> ordered(const std::vector<Polyline>& all) {
        std::vector<const Polyline*> sorted;
        for (const Polyline& line : all)
            if (line.road) sorted.push_back(&line);
        std::stable_sort(sorted.begin(), sorted.end(), [](const Polyline* a, const Polyline* b) {
            return keyOf(*a) < keyOf(*b);
        });
        return sorted;
    }
    struct Range {
        uint32_t base = 0;
        uint16_t count = 0;  // slots from `low`; none where the subdivision has no road line
        uint8_t low = 0;
    };
    std::vector<Range> ranges_;  // by subdivision
    std::vector<const Polyline*> lines_;
};

}  // namespace pathwright::roads
