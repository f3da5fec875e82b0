// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "places/place.h"

namespace pathwright::core::places {

/// The saved places in one file, places.json of a folder. Holds only the path: every call reads
/// or writes the whole file afresh.
class PlaceStore {
  public:
    explicit PlaceStore(const std::filesystem::path& folder);

    /// The places in file order; empty (and logged) when the file cannot be read, which is then
    /// copied aside as places.json.unreadable.
    std::vector<Place> all() const;
    /// Writes the whole list; none, or the error text. A file there that cannot be read is moved
    /// aside first, never written over.
    std::optional<std::string> save(const std::vector<Place>& places) const;

    const std::filesystem::path& file() const { return file_; }

  private:
    std::filesystem::path file_;
};

/// The places of a places.json text, or why it is not one.
std::variant<std::vector<Place>, std::string> readFileText(std::string_view text);

/// The text of places.json: {"version": 1, "places": [...]} indented by two blanks.
std::string fileText(const std::vector<Place>& places);

}  // namespace pathwright::core::places
