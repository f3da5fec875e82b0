// SPDX-License-Identifier: GPL-3.0-or-later
#include "testkit/refused_maps.h"

#include <stdexcept>
#include <string>

#include "testkit/temp_folder.h"

namespace pathwright::testkit {
namespace {

namespace fs = std::filesystem;

// Derives maps that readers must refuse from one kept good map, changing only a few of its bytes.
// Each maker loads the whole container afresh; the image makers patch it in place, while the
// folder makers cut out subfiles by their signatures and write them as separate files beside an
// Info.xml. Patches keep the length, so offsets stored elsewhere in the map still hold. A kept map
// that is absent or lacks an expected part throws, rather than yielding a map refused for the
// wrong reason.
std::string keptMap() {
    const std::string bytes = readFile(fs::path(PW_SOURCE_DIR) / "roads/tests/fixtures/grid.img");
    if (bytes == "<absent>") throw std::runtime_error("the kept map grid.img is missing");
    return bytes;
}

// Where the TRE subfile begins: two bytes of header length before its signature.
size_t treStart(const std::string& bytes) {
    const size_t signature = bytes.find("GARMIN TRE");
    // A signature in the first two bytes would make the subtraction below wrap around, as size_t
    // is unsigned.
    if (signature == std::string::npos || signature < 2)
        throw std::runtime_error("the kept map has no TRE subfile");
    return signature - 2;
}

void lock(std::string& bytes, size_t subfileStart) {
    bytes[subfileStart + 0x0D] = static_cast<char>(bytes[subfileStart + 0x0D] | 0x80);
}

// A subfile of the kept map cut out by its signature up to the next subfile's.
std::string subfileOf(const std::string& bytes, const std::string& type) {
    const size_t signature = bytes.find("GARMIN " + type);
    if (signature == std::string::npos || signature < 2)
        throw std::runtime_error("the kept map has no " + type + " subfile");
    // Searching from signature + 1 skips this subfile's own signature. With signatures at 1026 and
    // 3074, the cut runs from 1024 to 3072, leaving the next subfile its two length bytes.
    size_t end = bytes.find("GARMIN ", signature + 1);
    // The last subfile runs to the end of the container.
    end = end == std::string::npos ? bytes.size() : end - 2;
    return bytes.substr(signature - 2, end - (signature - 2));
}

fs::path mapFolder(const fs::path& folder, const char* name) {
    const fs::path gmap = folder / (std::string(name) + ".gmap");
    writeFile(gmap / "Info.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<MapProduct><Name>" +
                                     std::string(name) + "</Name></MapProduct>\n");
    return gmap;
}

}  // namespace

fs::path ntFormatImg(const fs::path& folder, const char* name) {
    std::string bytes = keptMap();
    const std::string tile = "63240001TRE";
    const size_t entry = bytes.find(tile);
    if (entry == std::string::npos) throw std::runtime_error("the kept map has no TRE entry");
    // The tile name takes eight characters, so the type starts at entry + 8. Only this first match
    // changes; the subfile's own TRE signature stays.
    bytes.replace(entry + 8, 3, "GMP");
    const fs::path out = folder / (std::string(name) + ".img");
    writeFile(out, bytes);
    return out;
}

fs::path lockedImg(const fs::path& folder, const char* name) {
    std::string bytes = keptMap();
    lock(bytes, treStart(bytes));
    const fs::path out = folder / (std::string(name) + ".img");
    writeFile(out, bytes);
    return out;
}

fs::path ntFormatFolder(const fs::path& folder, const char* name) {
    const fs::path gmap = mapFolder(folder, name);
    const std::string bytes = keptMap();
    // The packed tile: a subfile header under GMP's own signature.
    std::string packed = subfileOf(bytes, "TRE");
    // Offset 2 skips the header length, and both signatures are ten characters long, so nothing
    // after them moves.
    packed.replace(2, 10, "GARMIN GMP");
    writeFile(gmap / "Product1" / "63240001" / "63240001.GMP", packed);
    return gmap;
}

fs::path lockedFolder(const fs::path& folder, const char* name) {
    const fs::path gmap = mapFolder(folder, name);
    const std::string bytes = keptMap();
    const fs::path tile = gmap / "Product1" / "63240001";
    for (const char* type : {"TRE", "RGN", "NET", "NOD"}) {
        std::string subfile = subfileOf(bytes, type);
        // The cut already begins at the TRE header, hence offset 0 instead of the container offset
        // used for the image.
        if (std::string(type) == "TRE") lock(subfile, 0);
        writeFile(tile / ("63240001." + std::string(type)), subfile);
    }
    return gmap;
}

}  // namespace pathwright::testkit
