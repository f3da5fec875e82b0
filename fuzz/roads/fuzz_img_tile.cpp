// SPDX-License-Identifier: GPL-3.0-or-later
// Any bytes as an IMG container, and as each subfile of a tile: every failure is a RoadError
// with one of the reader's texts, never a fault.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "img/img_file.h"
#include "tile/nod.h"
#include "tile/rgn.h"
#include "tile/tile_roads.h"
#include "tile/tre.h"

namespace {

using namespace pathwright::roads;

// Puts the same bytes through two routes. First they are written to a temporary file and opened as
// a container, and a tile is read for each TRE name it lists. Then they go straight to the TRE,
// RGN and NOD decoders, which are reached this way even when the container does not open. The
// errors checked here pass as long as their text is not empty.
void checkText(const std::string& text) {
    if (text.empty()) __builtin_trap();
}

// The process id keeps fuzzers running side by side on separate files; the path is built once, and
// each input overwrites the one before.
std::string containerPath() {
    static const std::string path = "/tmp/fuzz_img_tile_" + std::to_string(::getpid()) + ".img";
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    if (FILE* f = std::fopen(containerPath().c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
        auto img = pathwright::core::img::ImgFile::open(containerPath());
        if (img) {
            auto shared = std::make_shared<const pathwright::core::img::ImgFile>(std::move(*img));
            for (const std::string& name : shared->namesOfType("TRE")) {
                auto tile = readTileFrom(TileSource::container(name, shared));
                if (!tile) checkText(tile.error().text());
            }
        } else {
            checkText(img.error().text());
        }
    }
    const Bytes tre(bytes, "TRE");
    auto decoded = readTre(tre);
    if (!decoded) checkText(decoded.error().text());
    const Bytes rgn(bytes, "RGN");
    TreSubdivision subdivision;
    for (bool polygons : {false, true}) {
        // The input's length also sets the fifth argument, within 0 to 24: 60 bytes give 10.
        auto shapes = readShapes(rgn, 0, size, subdivision, size % 25, polygons);
        if (!shapes) checkText(shapes.error().text());
    }
    const Bytes nod(bytes, "NOD");
    auto seeds = nodSeeds(nod, {});
    if (seeds) {
        auto network = readNod1(nod, *seeds, Bounds{0x7FFFFF, 0x7FFFFF, -0x800000, -0x800000});
        if (!network) checkText(network.error().text());
    }
    return 0;
}
