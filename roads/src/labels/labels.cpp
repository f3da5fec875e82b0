// SPDX-License-Identifier: GPL-3.0-or-later
#include "labels/labels.h"

#include <cstring>

#include "base/utf8.h"
#include "text/unicode.h"

namespace pathwright::roads {
namespace {

// LBL header (offsets from the subfile's start): u16 header length at 0, "GARMIN LBL" at 2,
// label section offset u32 at 0x15 and length u32 at 0x19, label shift u8 at 0x1D, encoding u8
// at 0x1E, point-of-interest section offset u32 at 0x57, length u32 at 0x5B and shift u8 at
// 0x5F, code page u16 at 0xAA.
constexpr size_t labelsHeaderMinimum = 31;
// One past the shift byte at 0x5F, the last field of the point-of-interest group.
constexpr size_t poiHeaderMinimum = 0x60;
// The code page takes two bytes from 0xAA, so the header must reach 0xAC.
constexpr size_t codePageHeaderMinimum = 0xAC;

// Neither this nor le32 checks bounds; the caller must have compared the size first.
uint16_t le16(const std::vector<uint8_t>& bytes, size_t at) {
    return static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

uint32_t le32(const std::vector<uint8_t>& bytes, size_t at) {
    // Each byte is widened before its shift, since a top byte of 0x80 or more shifted by 24 would
    // not fit a signed int.
    return static_cast<uint32_t>(bytes[at]) | static_cast<uint32_t>(bytes[at + 1]) << 8 |
           static_cast<uint32_t>(bytes[at + 2]) << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
}

std::string hexOffset(uint64_t value) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    // The body runs at least once, so 0 gives "0x0" and not a bare prefix.
    do {
        out.insert(out.begin(), digits[value & 0xF]);
        value >>= 4;
    } while (value != 0);
    return "0x" + out;
}

// Symbols after a symbol shift; 0 where the code gives nothing.
char sixBitSymbol(unsigned code) {
    // The code is the index into the string: 0x00 gives @ and 0x0F gives the slash.
    static const char low[] = "@!\"#$%&'()*+,-./";
    if (code <= 0x0F) return low[code];
    if (code >= 0x1A && code <= 0x1E) return ":;<=>"[code - 0x1A];
    if (code >= 0x38 && code <= 0x3C) return "[\\]^_"[code - 0x38];
    return 0;
}

// Three bytes hold four codes, highest bits first: 04 20 FF splits into 1, 2, 3 and 0x3F, which
// reads "ABC" and then the end. Bytes missing from the last group count as zero and decode to
// spaces, which cleanLabel trims.
std::string decodeSixBit(const uint8_t* bytes, size_t count) {
    std::string out;
    bool symbol = false;
    bool lower = false;
    for (size_t at = 0; at < count; at += 3) {
        uint32_t group = static_cast<uint32_t>(bytes[at]) << 16;
        if (at + 1 < count) group |= static_cast<uint32_t>(bytes[at + 1]) << 8;
        if (at + 2 < count) group |= bytes[at + 2];
        for (int i = 3; i >= 0; --i) {
            const unsigned code = (group >> (6 * i)) & 0x3F;
            // Tested before the end mark, because after a symbol shift 0x38 to 0x3C are characters
            // and not an end. The shift covers one code, even one that gives nothing.
            if (symbol) {
                symbol = false;
                if (const char c = sixBitSymbol(code)) out.push_back(c);
                continue;
            }
            if (code >= 0x30) return out;
            if (code == 0x00) {
                out.push_back(' ');
            } else if (code <= 0x1A) {
                out.push_back(static_cast<char>((lower ? 'a' : 'A') + code - 1));
                // The lower-case shift lasts for one letter; spaces, digits and symbols in between
                // leave it waiting.
                lower = false;
            } else if (code == 0x1B) {
                symbol = true;
            } else if (code == 0x1C) {
                lower = true;
            } else if (code <= 0x1F) {
                // 0x1D to 0x1F pass through as control characters: cleanLabel ends the label at
                // the first and drops the other two.
                out.push_back(static_cast<char>(code));
            } else if (code <= 0x29) {
                out.push_back(static_cast<char>('0' + code - 0x20));
            } else {
                // 0x2A to 0x2F become the bytes 1 to 6, which cleanLabel removes.
                out.push_back(static_cast<char>(code - 0x2A + 1));
            }
        }
    }
    return out;
}

size_t untilNul(const uint8_t* bytes, size_t count) {
    const void* nul = std::memchr(bytes, 0, count);
    return nul == nullptr ? count : static_cast<size_t>(static_cast<const uint8_t*>(nul) - bytes);
}

// Bytes below 0x80 are the same in UTF-8 and are copied; the others go through the code page and
// may become several bytes.
std::string decodeEightBit(const uint8_t* bytes, size_t count, uint16_t codePage) {
    std::string out;
    // The end is found once: a section without a NUL would otherwise be searched again for each
    // byte of the label.
    const size_t length = untilNul(bytes, count);
    for (size_t i = 0; i < length; ++i) {
        if (bytes[i] < 0x80)
            out.push_back(static_cast<char>(bytes[i]));
        else
            base::utf8::append(out, codePageCharacter(codePage, bytes[i]));
    }
    return out;
}

}  // namespace

// Checks the header and takes over the bytes, so that text can decode labels later without copying
// the section. An unknown encoding or label data past the end fails the whole parse, while a
// header too short for the later fields just leaves them unset.
RoadResult<Labels> Labels::parse(std::vector<uint8_t> bytes) {
    static const char signature[] = "GARMIN LBL";
    // The size test comes first: it covers the signature and every fixed field up to the encoding
    // byte at 0x1E.
    if (bytes.size() < labelsHeaderMinimum || std::memcmp(bytes.data() + 2, signature, 10) != 0)
        return RoadError::message("not a GARMIN LBL file");
    Labels labels;
    switch (bytes[0x1E]) {
        case 6:
            labels.encoding_ = LabelEncoding::sixBit;
            break;
        case 9:
            labels.encoding_ = LabelEncoding::eightBit;
            break;
        case 10:
            labels.encoding_ = LabelEncoding::multiByte;
            break;
        default:
            return RoadError::message("labels in an encoding not known (" +
                                      std::to_string(bytes[0x1E]) + ")");
    }
    const uint16_t headerLength = le16(bytes, 0);
    // Both lengths count: with a shorter header these offsets may already hold other data, and a
    // cut file may end before them.
    if (headerLength >= poiHeaderMinimum && bytes.size() >= poiHeaderMinimum) {
        PoiSection poi{le32(bytes, 0x57), le32(bytes, 0x5B), bytes[0x5F]};
        if (poi.length != 0) labels.poi_ = poi;
    }
    if (headerLength >= codePageHeaderMinimum && bytes.size() >= codePageHeaderMinimum)
        labels.codePage_ = le16(bytes, 0xAA);
    labels.offset_ = le32(bytes, 0x15);
    labels.length_ = le32(bytes, 0x19);
    labels.shift_ = bytes[0x1D];
    // The sum is made in 64 bits, since two 32-bit values could wrap and pass. text relies on this
    // test for its pointer arithmetic.
    if (uint64_t{labels.offset_} + labels.length_ > bytes.size())
        return RoadError::message("its label data (" + std::to_string(labels.length_) +
                                  " bytes at " + hexOffset(labels.offset_) +
                                  ") runs past the end of the file (" +
                                  std::to_string(bytes.size()) + " bytes)");
    // Moved last, because the fields and the messages above still read from the vector.
    labels.bytes_ = std::move(bytes);
    return labels;
}

std::optional<std::string> Labels::text(uint32_t label) const {
    // A label of at least 1 shifted by 32 or more lies past any 32-bit section length.
    if (label == 0 || shift_ >= 32) return std::nullopt;
    // Labels count in units of 2^shift bytes: label 5 with shift 1 starts at byte 10 of the
    // section.
    const uint64_t position = uint64_t{label} << shift_;
    if (position >= length_) return std::nullopt;
    const uint8_t* start = bytes_.data() + offset_ + position;
    // Reaches to the end of the section, so a label without an end mark stops there. It is at
    // least 1, as the position lies inside.
    const size_t count = static_cast<size_t>(length_ - position);
    std::string raw;
    switch (encoding_) {
        case LabelEncoding::sixBit:
            raw = decodeSixBit(start, count);
            break;
        case LabelEncoding::eightBit:
            raw = decodeEightBit(start, count, codePage_);
            break;
        case LabelEncoding::multiByte:
            raw = base::utf8::lenient(
                std::string_view(reinterpret_cast<const char*>(start), untilNul(start, count)));
            break;
    }
    std::string cleaned = cleanLabel(raw);
    // A label of nothing but white space and control codes counts as no label.
    if (cleaned.empty()) return std::nullopt;
    return cleaned;
}

std::optional<uint32_t> Labels::poiLabel(uint32_t index) const {
    if (!poi_ || poi_->shift >= 64) return std::nullopt;
    // The index is 22 bits, so a shift up to 41 stays inside 64 bits; past that only record 0
    // can lie inside a 32-bit section.
    if (poi_->shift > 41 && index != 0) return std::nullopt;
    const uint64_t at = index == 0 ? 0 : uint64_t{index} << poi_->shift;
    // The three bytes read must lie inside the section: index 2 with shift 2 starts at 8 and needs
    // a length of at least 11.
    if (at + 3 > poi_->length) return std::nullopt;
    const uint64_t absolute = uint64_t{poi_->offset} + at;
    // parse does not compare this section with the file's size, so each read does.
    if (absolute + 3 > bytes_.size()) return std::nullopt;
    const size_t i = static_cast<size_t>(absolute);
    // The two top bits of the third byte are masked off, leaving a 22-bit value: 10 00 C0 gives
    // 0x10.
    return static_cast<uint32_t>(bytes_[i]) | static_cast<uint32_t>(bytes_[i + 1]) << 8 |
           static_cast<uint32_t>(bytes_[i + 2] & 0x3F) << 16;
}

// The first pass works on bytes and removes control codes; these values never occur inside a
// multi-byte UTF-8 character. The second pass goes by character and joins the words with single
// spaces, so "  A   B " becomes "A B".
std::string cleanLabel(const std::string& raw) {
    std::string kept;
    for (char c : raw) {
        if (c == 0x1D) break;
        if ((c >= 0x01 && c <= 0x06) || c == 0x1E || c == 0x1F) continue;
        kept.push_back(c);
    }
    std::string out;
    size_t at = 0;
    size_t wordStart = 0;
    bool inWord = false;
    while (at < kept.size()) {
        // next moves at past the character, so its start is kept: it is where a word begins, or
        // where the word before a space ends.
        const size_t before = at;
        const char32_t character = base::utf8::next(kept, at);
        if (core::text::isWhiteSpace(character)) {
            if (inWord) {
                if (!out.empty()) out.push_back(' ');
                out.append(kept, wordStart, before - wordStart);
                inWord = false;
            }
        } else if (!inWord) {
            inWord = true;
            wordStart = before;
        }
    }
    // A word is copied when white space ends it, so one that runs to the end of the text is added
    // here.
    if (inWord) {
        if (!out.empty()) out.push_back(' ');
        out.append(kept, wordStart, kept.size() - wordStart);
    }
    return out;
}

}  // namespace pathwright::roads
