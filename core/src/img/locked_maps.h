#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace pathwright::core::img_check {

/// How to tell a map its maker has locked (encrypted for one unit). The core cannot tell by
/// itself: the map reader knows the encrypted sub-file headers and fills this in when it is
/// built in. Until then no map counts as locked.
struct LockRecogniser {
    /// An IMG container on disk.
    bool (*image)(const std::filesystem::path& path) = nullptr;
    /// One tile of a map bundle, by the paths of its sub-files.
    bool (*tile)(const std::vector<std::string>& files) = nullptr;
};

/// Puts the recogniser in; the bridge does this once, before the first command.
void setLockRecogniser(LockRecogniser recogniser);

bool imageIsLocked(const std::filesystem::path& path);
bool tileIsLocked(const std::vector<std::string>& files);

}  // namespace pathwright::core::img_check
