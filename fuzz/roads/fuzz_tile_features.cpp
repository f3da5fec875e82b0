// SPDX-License-Identifier: GPL-3.0-or-later
// Any bytes as the TRE, RGN and LBL files of a one-tile map folder: the map opens or fails with
// a text, and drawing, contours, the index and search never fault; every drawn tile's bytes
// hold exactly what their counts say.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "draw/base_map.h"

namespace {

namespace fs = std::filesystem;
using namespace pathwright::roads;

// Cuts the input into the TRE, RGN and LBL files of one tile and writes them into a map folder
// that is made once per process and reused for each input. The folder is then opened as a map; if
// that works, tiles are drawn around the middle of its bounds at three zooms and their bytes
// checked against their own counts, before contours, index and search run on the same place.
fs::path folder() {
    static const fs::path path = [] {
        const fs::path made =
            fs::temp_directory_path() / ("fuzz_tile_features_" + std::to_string(::getpid()));
        fs::create_directories(made / "product" / "00000001");
        std::ofstream(made / "Info.xml") << "<MapProduct/>";
        return made;
    }();
    return path;
}

void write(const fs::path& path, const uint8_t* data, size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

// Walks the byte layout by its counts; false when they do not add up to the length.
bool layoutHolds(const std::vector<uint8_t>& bytes) {
    // The first four bytes are passed over unchecked; the counts start after them.
    size_t at = 4;
    auto u32 = [&](uint32_t& out) {
        if (bytes.size() - at < 4) return false;
        std::memcpy(&out, bytes.data() + at, 4);
        at += 4;
        return true;
    };
    for (int group = 0; group < 2; ++group) {
        uint32_t count = 0;
        if (!u32(count)) return false;
        for (uint32_t i = 0; i < count; ++i) {
            uint32_t kind = 0, points = 0;
            if (!u32(kind) || !u32(points) || points < 2) return false;
            // Dividing the bytes left avoids a product that could wrap in 32 bits: 0x20000000
            // points times 8 would come to 0 and seem to fit.
            if ((bytes.size() - at) / 8 < points) return false;
            at += 8 * size_t{points};
        }
    }
    uint32_t places = 0;
    if (!u32(places)) return false;
    for (uint32_t i = 0; i < places; ++i) {
        if (bytes.size() - at < 32) return false;
        uint16_t length = 0;
        // A place is 32 fixed bytes, with the length of the data that follows them at offset 6.
        std::memcpy(&length, bytes.data() + at + 6, 2);
        at += 32;
        if (bytes.size() - at < length) return false;
        at += length;
    }
    return at == bytes.size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    // Two little-endian 16-bit sizes lead the input, each cut to what is left, and LBL takes the
    // rest. With 10 bytes and sizes 4 and 9, TRE gets 4, RGN 2 and LBL none.
    const size_t treSize = std::min<size_t>(size - 4, data[0] | data[1] << 8);
    const size_t rgnSize = std::min<size_t>(size - 4 - treSize, data[2] | data[3] << 8);
    const uint8_t* tre = data + 4;
    const uint8_t* rgn = tre + treSize;
    const uint8_t* lbl = rgn + rgnSize;
    const fs::path tile = folder() / "product" / "00000001";
    write(tile / "00000001.TRE", tre, treSize);
    write(tile / "00000001.RGN", rgn, rgnSize);
    write(tile / "00000001.LBL", lbl, size - 4 - treSize - rgnSize);
    auto map = BaseMap::open(folder());
    if (!map) {
        if (map.error().text().empty()) __builtin_trap();
        return 0;
    }
    const auto bounds = (*map)->bounds();
    const double lat = (bounds[0] + bounds[2]) / 2, lon = (bounds[1] + bounds[3]) / 2;
    for (uint8_t z : {0, 8, 16}) {
        const double n = std::ldexp(1.0, z);
        // Longitude 180 would give column 256 at zoom 8, one past the last, so it is held to 255.
        const auto x = static_cast<uint32_t>(std::clamp((lon + 180) / 360 * n, 0.0, n - 1));
        // The Mercator row runs off to infinity at the poles, so latitude stops at 85 degrees.
        const double phi = std::clamp(lat, -85.0, 85.0) * M_PI / 180;
        const auto y = static_cast<uint32_t>(
            std::clamp((1 - std::asinh(std::tan(phi)) / M_PI) / 2 * n, 0.0, n - 1));
        if (!layoutHolds(tileBytes((*map)->tileFeatures(z, x, y)))) __builtin_trap();
    }
    (*map)->contoursIn(bounds[0], bounds[1], bounds[2], bounds[3]);
    (*map)->indexStep(LatLon{lat, lon});
    (*map)->search("a", LatLon{lat, lon}, 10);
    return 0;
}
