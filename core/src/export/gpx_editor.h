#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "gpx/gpx_error.h"
#include "xml/document.h"

namespace pathwright::core::gpx_editor {

enum class ItemKind : std::uint8_t { route, track };

/// "rte" and "route" give the route kind, "trk" and "track" the track kind (case matters).
std::optional<ItemKind> kindNamed(std::string_view text);

/// One file made by tracksAsFiles.
struct TrackFile {
    std::string name;
    std::string data;
};

template <class T>
using Edited = std::variant<T, gpx_read::GpxError>;

/// The index-th direct child of the root with the kind's local name.
Edited<xml::Node> item(const xml::Document& document, ItemKind kind, std::uint64_t index);

/// The file with the item's name replaced, in the encoding the file was read in.
Edited<std::string> rename(std::string_view bytes, ItemKind kind, std::uint64_t index,
                           std::string_view name);

/// The file without the item, in the encoding the file was read in.
Edited<std::string> remove(std::string_view bytes, ItemKind kind, std::uint64_t index);

/// One UTF-8 file per track of the file.
Edited<std::vector<TrackFile>> tracksAsFiles(std::string_view bytes);

/// One UTF-8 file per outing: the tracks cut wherever the time between two points exceeds `gap`
/// seconds.
Edited<std::vector<std::string>> outings(std::string_view bytes, double gap);

}  // namespace pathwright::core::gpx_editor
