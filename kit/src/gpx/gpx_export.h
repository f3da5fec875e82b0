// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <variant>
#include <vector>

namespace pathwright::kit::GPXExport {

/// What is being saved; sent as its name ("tracks", "gpsFiles", "tripDays", "places").
enum class What { tracks, gpsFiles, tripDays, places };

/// One thing to save: the name its file is called after and its complete GPX bytes.
struct Item {
    std::string name;
    std::vector<std::uint8_t> data;
};

/// The texts of the save box.
struct Words {
    std::string title;
    std::string each;
    std::string note;
    friend bool operator==(const Words&, const Words&) = default;
};

struct Saved {
    std::vector<std::filesystem::path> files;
    std::string title;
    std::string text;
    friend bool operator==(const Saved&, const Saved&) = default;
};
struct Failed {
    std::string sentence;
    friend bool operator==(const Failed&, const Failed&) = default;
};
/// What the user is told after a save.
using Outcome = std::variant<Saved, Failed>;

/// The save box's words; "SAVE AS GPX" / "A FILE EACH" / "" when the core fails.
Words words(What what, std::uint64_t count, bool oneFile);

/// Saves the items to `to` (a file, or a folder for a file each); never throws.
Outcome save(What what, const std::vector<Item>& items, bool oneFile,
             const std::filesystem::path& to, const std::string& folderLabel);

/// The file name the core gives the name; the name with ".gpx" when the core fails.
std::string fileName(const std::string& name);

}  // namespace pathwright::kit::GPXExport
