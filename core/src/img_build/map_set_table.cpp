// SPDX-License-Identifier: GPL-3.0-or-later
#include "img_build/map_set_table.h"

#include <string>

#include "text/encoding.h"

namespace pathwright::core::img_build {
namespace {

// Records: a type letter, a 2-byte payload length, the payload.
// A tile's record holds three texts and 16 bytes of numbers; each text is cut to what lets the
// record fit its 2-byte length (single-byte Windows-1252, so any cut is a whole character).
constexpr size_t kMostTextBytes = (0xFFFF - 16) / 3 - 1;

// Fields gather in payload_ between begin and end, because the length goes ahead of the payload
// and is known only once the last field is in.
class Records {
  public:
    void begin() { payload_.clear(); }
    // Keeps the low 16 bits and writes the low byte first: 0x12345 goes out as 45 23.
    void u16(int64_t value) {
        const auto v = static_cast<uint16_t>(static_cast<uint64_t>(value) & 0xFFFF);
        payload_.push_back(static_cast<uint8_t>(v & 0xFF));
        payload_.push_back(static_cast<uint8_t>(v >> 8));
    }
    void u32(uint32_t v) {
        for (int shift = 0; shift < 32; shift += 8)
            payload_.push_back(static_cast<uint8_t>((v >> shift) & 0xFF));
    }
    void byte(uint8_t v) { payload_.push_back(v); }
    void text(const std::string& utf8) {
        std::string bytes = text::cp1252OrEmpty(utf8);
        // The cut leaves at most 21838 bytes, 21839 with the closing zero; three such texts and 16
        // bytes of numbers make 65533, within the 65535 a length can give.
        if (bytes.size() > kMostTextBytes) bytes.resize(kMostTextBytes);
        payload_.insert(payload_.end(), bytes.begin(), bytes.end());
        payload_.push_back(0);
    }
    void end(char type) {
        out_.push_back(static_cast<uint8_t>(type));
        // Counts the payload alone, not the type letter or the two length bytes; the cast loses
        // nothing as long as the texts were cut.
        const auto length = static_cast<uint16_t>(payload_.size());
        out_.push_back(static_cast<uint8_t>(length & 0xFF));
        out_.push_back(static_cast<uint8_t>(length >> 8));
        out_.insert(out_.end(), payload_.begin(), payload_.end());
    }
    // Moves the bytes out, so it comes after the last end.
    std::vector<uint8_t> take() { return std::move(out_); }

  private:
    std::vector<uint8_t> payload_;
    std::vector<uint8_t> out_;
};

struct Product {
    int64_t id;
    std::string name;
};

}  // namespace

std::vector<uint8_t> mapSetTable(const GarminMapBundle& bundle) {
    // One product per distinct id, in the order the tiles first show them; the first tile with an
    // id also settles the name, and later tiles' series are ignored for it.
    std::vector<Product> products;
    for (const Tile& tile : bundle.tiles) {
        bool seen = false;
        for (const Product& product : products) seen = seen || product.id == tile.productId;
        if (!seen)
            products.push_back({tile.productId, tile.series.empty() ? bundle.name : tile.series});
    }
    // Without tiles the bundle's own id stands in, so the table still gets one P and one F record.
    if (bundle.tiles.empty()) products.push_back({bundle.productId, bundle.name});

    Records records;
    for (const Tile& tile : bundle.tiles) {
        // Drops the previous record's fields, which end leaves in place.
        records.begin();
        records.u16(tile.productId);
        records.u16(bundle.familyId);
        records.u32(tile.number);
        records.text(tile.series.empty() ? bundle.name : tile.series);
        records.text(tile.description);
        records.text(bundle.areaName);
        records.u32(tile.number);
        records.u32(0);
        records.end('L');
    }
    for (const Product& product : products) {
        records.begin();
        records.u16(product.id);
        records.u16(bundle.familyId);
        for (uint8_t b : {0, 0, 1, 0, 0, 0}) records.byte(b);
        records.end('P');
    }
    records.begin();
    records.text(bundle.name);
    records.byte(1);
    records.end('V');
    // Walks the same list as the P records, so both kinds match in number and order.
    for (const Product& product : products) {
        records.begin();
        records.u16(product.id);
        records.u16(bundle.familyId);
        records.text(product.name);
        records.end('F');
    }
    return records.take();
}

}  // namespace pathwright::core::img_build
