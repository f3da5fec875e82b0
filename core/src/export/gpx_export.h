// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "gpx/gpx_error.h"

namespace pathwright::core::gpx_export {

/// What is being saved; its JSON name is the enumerator's name.
enum class What { tracks, gpsFiles, tripDays, places };

/// Exactly "tracks", "gpsFiles", "tripDays" or "places".
std::optional<What> whatNamed(std::string_view name);

/// One thing to save: the name its file is called after and its complete GPX bytes.
struct Item {
    std::string name;
    std::string data;
};

/// The texts of the save box.
struct Words {
    std::string title;
    std::string each;
    std::string note;
};

/// A save that worked: the paths written, in order, and the confirmation.
struct Saved {
    std::vector<std::string> files;
    std::string title;
    std::string text;
};

/// The confirmation's title and text.
struct SavedWords {
    std::string title;
    std::string text;
};

/// The failure sentence the user reads.
struct Failed {
    std::string sentence;
};

Words words(What what, std::uint64_t count, bool oneFile);

std::variant<Saved, Failed> save(What what, const std::vector<Item>& items, bool oneFile,
                                 std::string_view target, std::string_view folderLabel);

/// The item's file name: one exact ".gpx" or ".GPX" dropped, made safe, "GPX" when nothing is left.
std::string fileName(std::string_view name);

/// The GPX texts joined into one: waypoints, then routes, then tracks of every file.
std::variant<std::string, gpx_read::GpxError> combine(const std::vector<std::string_view>& texts);

/// Writes the file through an exclusive temporary beside it, fsync and rename; the reason it
/// failed, or none.
std::optional<std::string> writeOne(std::string_view path, std::string_view bytes);

/// Writes a new file per item into the folder, numbering taken names; never replaces a file. The
/// paths written, or the reason (everything written is taken away again).
std::variant<std::vector<std::string>, std::string> writeEach(std::string_view folder,
                                                              const std::vector<Item>& items);

SavedWords savedWords(What what, std::size_t filesWritten, bool single,
                      std::string_view folderLabel, std::string_view firstFileName);

/// The display text of the path's parent folder; empty when it has none.
std::string parent(std::string_view path);

}  // namespace pathwright::core::gpx_export
