// SPDX-License-Identifier: GPL-3.0-or-later
#include "img/map_refusal.h"

#include <cctype>
#include <string>
#include <system_error>

#include "base/stored_read.h"

namespace pathwright::core::img {
namespace {

// Finds out whether a map is locked or holds GMP sub-files, for an opened container or a folder of
// loose files. Both routes end in lockedHeader, which tests one bit of a sub-file's head;
// refusalOf samples a single sub-file, while refusalOfTileFolder goes on until it meets a locked
// one.
std::string upperExtension(const std::filesystem::path& path) {
    std::string extension = path.extension().string();
    if (!extension.empty()) extension.erase(0, 1);
    for (char& c : extension) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return extension;
}

}  // namespace

bool fileHeadLocked(const std::filesystem::path& path) {
    // Without waiting: a pipe named like a sub-file must not hang the check.
    const base::StoredRead head = base::readStoredHead(path, 14);
    const auto* bytes = reinterpret_cast<const uint8_t*>(head.bytes.data());
    return head.found == base::StoredRead::Found::read &&
           lockedHeader(std::span<const uint8_t>(bytes, head.bytes.size()));
}

bool lockedHeader(std::span<const uint8_t> head) {
    // Offset 0x0D is the fourteenth byte, so a shorter head counts as not locked. A value of 0x81
    // there means locked, 0x01 does not.
    return head.size() >= 14 && (head[0x0D] & 0x80) != 0;
}

MapRefusal refusalOf(const ImgFile& img) {
    const auto packed = img.namesOfType("GMP");
    if (!packed.empty()) {
        auto bytes = img.read(packed.front(), "GMP");
        if (bytes && *bytes && lockedHeader(**bytes)) return MapRefusal::locked;
        // Also the answer when the GMP could not be read.
        return MapRefusal::ntFormat;
    }
    const auto tiles = img.namesOfType("TRE");
    if (tiles.empty()) return MapRefusal::none;
    auto bytes = img.read(tiles.front(), "TRE");
    if (bytes && *bytes && lockedHeader(**bytes)) return MapRefusal::locked;
    return MapRefusal::none;
}

MapRefusal refusalOfTileFolder(const std::filesystem::path& folder) {
    std::error_code error;
    bool packed = false;
    // With `error` passed in, a folder that cannot be opened yields no entries and the result is
    // none.
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string type = upperExtension(entry.path());
        if (type != "GMP" && type != "TRE") continue;
        if (fileHeadLocked(entry.path())) return MapRefusal::locked;
        // Only noted, as a later file may be locked and that answer takes precedence.
        packed |= type == "GMP";
    }
    return packed ? MapRefusal::ntFormat : MapRefusal::none;
}

}  // namespace pathwright::core::img
