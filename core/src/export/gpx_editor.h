// SPDX-License-Identifier: GPL-3.0-or-later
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

/// Takes the files of `outings` one by one as they are cut, each as pieces that joined are its
/// text, so a caller that re-encodes them needs no copy of their tens of megabytes.
class OutingSink {
  public:
    virtual ~OutingSink() = default;
    /// `size` is at least the file's length.
    virtual void fileBegin(std::size_t size) = 0;
    virtual void piece(std::string_view text) = 0;
    virtual void fileEnd() = 0;
};

/// `outings`, handed to `sink`. On a failure the files handed before it are no result.
std::optional<gpx_read::GpxError> outings(std::string_view bytes, double gap, OutingSink& sink);

}  // namespace pathwright::core::gpx_editor
