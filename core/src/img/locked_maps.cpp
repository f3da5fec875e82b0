// SPDX-License-Identifier: GPL-3.0-or-later
#include "img/locked_maps.h"

#include <cctype>

#include "img/img_file.h"
#include "img/map_refusal.h"

namespace pathwright::core::img_check {
namespace {

// Answers whether a map is locked: for a container by opening it and taking refusalOf's verdict,
// for a tile's loose files by testing the head of each TRE or GMP until one is locked.
bool isTreOrGmp(const std::string& path) {
    const std::string extension = std::filesystem::path(path).extension().string();
    // The extension still has its dot, so ".tre" counts four. This also keeps substr(1) from
    // throwing on an empty one.
    if (extension.size() != 4) return false;
    std::string upper;
    for (char c : extension.substr(1))
        upper.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    return upper == "TRE" || upper == "GMP";
}

}  // namespace

bool imageIsLocked(const std::filesystem::path& path) {
    auto opened = img::ImgFile::open(path);
    return opened && img::refusalOf(opened.value()) == img::MapRefusal::locked;
}

bool tileIsLocked(const std::vector<std::string>& files) {
    for (const std::string& file : files)
        if (isTreOrGmp(file) && img::fileHeadLocked(file)) return true;
    return false;
}

}  // namespace pathwright::core::img_check
