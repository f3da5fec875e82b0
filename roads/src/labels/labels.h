// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "img/road_error.h"

namespace pathwright::roads {

using core::img::RoadError;
using core::img::RoadResult;

/// How a tile's labels are written.
enum class LabelEncoding : uint8_t { sixBit, eightBit, multiByte };

/// Where the point-of-interest records of an LBL lie.
struct PoiSection {
    uint32_t offset = 0;
    uint32_t length = 0;
    uint8_t shift = 0;
};

/// One tile's LBL subfile: turns label offsets into cleaned display text.
class Labels {
  public:
    /// Takes a whole LBL subfile; fails with the reader's short texts.
    static RoadResult<Labels> parse(std::vector<uint8_t> bytes);

    /// The cleaned text of one label; nothing for label 0, a label outside the label section,
    /// or a text that is empty once cleaned. Never fails.
    std::optional<std::string> text(uint32_t label) const;

    /// The label of the point-of-interest record at `index`; nothing when the record does not
    /// lie inside the section and the subfile.
    std::optional<uint32_t> poiLabel(uint32_t index) const;

    LabelEncoding encoding() const { return encoding_; }
    uint16_t codePage() const { return codePage_; }
    const std::optional<PoiSection>& poiSection() const { return poi_; }

  private:
    Labels() = default;
    std::vector<uint8_t> bytes_;
    uint32_t offset_ = 0;
    uint32_t length_ = 0;
    uint8_t shift_ = 0;
    LabelEncoding encoding_ = LabelEncoding::sixBit;
    uint16_t codePage_ = 0;
    std::optional<PoiSection> poi_;
};

/// The character of a byte from 0x80 on in a code page (1250, 1251, else 1252); U+FFFD where the
/// code page leaves the byte undefined.
char32_t codePageCharacter(uint16_t codePage, uint8_t byte);

/// Label text as shown: cut at the first 0x1D, without the control characters 0x01 to 0x06,
/// 0x1E and 0x1F, its words joined by single blanks.
std::string cleanLabel(const std::string& raw);

}  // namespace pathwright::roads
