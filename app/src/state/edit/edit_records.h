// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "history/history_records.h"
#include "state/app_records.h"
#include "track/point_edit.h"
#include "track/track_edit.h"

namespace pathwright::app {

/// Which mark a step or a drag moves; the raw values are those of Preview::EditTag::handle.
enum class ChangeHandle : std::int64_t { start = 0, end = 1, cut = 2 };

/// A tag the map draws for an open change; its handle is a ChangeHandle's raw value.
using MapEditTag = Preview::EditTag;

/// One open trim, split or join of history tracks.
struct TrackChange {
    enum class Kind { trim, split, join };

    /// A split part the history kept while it refused the other: a save with the same cut and
    /// names adds only the missing part.
    struct KeptPart {
        std::int64_t at = 0;
        std::vector<std::string> names;
        kit::HistoryEntry entry;
        friend bool operator==(const KeptPart&, const KeptPart&) = default;
    };

    Kind kind = Kind::trim;
    std::vector<kit::HistoryEntry> entries;
    /// The tracks open in the core, index-aligned with entries; the last copy closes them.
    std::vector<std::shared_ptr<const kit::TrackEdit::OpenTrack>> opened;
    std::int64_t first = 0;
    std::int64_t last = 0;
    std::int64_t at = 0;
    std::string name;
    std::vector<std::string> names{std::string(), std::string()};
    std::optional<kit::TrackEdit::Words> words;
    bool saving = false;
    std::optional<std::string> failed;
    std::optional<KeptPart> keptPart;

    /// The opened track at i, as the core read it.
    const kit::TrackEdit::Track& track(std::size_t i) const { return opened.at(i)->track(); }
    /// The first track's point count, 0 without tracks.
    std::int64_t pointCount() const;

    /// Compares everything but the entries and the tracks, which the handles stand for.
    friend bool operator==(const TrackChange& a, const TrackChange& b);
};

/// "trim", "split", "join".
std::string kindName(TrackChange::Kind kind);

/// The note after a saved change or point edit.
struct ChangeDone {
    std::string title;
    std::string text;
    std::string action;
    std::vector<std::string> originals;
    friend bool operator==(const ChangeDone&, const ChangeDone&) = default;
};

/// One open point edit of a history track.
struct PointEditing {
    struct AddAt {
        std::int64_t after = 0;
        Coordinate at;
        friend bool operator==(const AddAt&, const AddAt&) = default;
    };
    struct Dragging {
        std::int64_t index = 0;
        Coordinate at;
        friend bool operator==(const Dragging&, const Dragging&) = default;
    };
    using Range = std::pair<std::int64_t, std::int64_t>;  ///< first and last, inclusive

    kit::HistoryEntry entry;
    /// The edit open in the core; the last copy closes it.
    std::shared_ptr<const kit::PointEdit::Editor> handle;
    kit::PointEdit::View view;
    std::string name;
    std::optional<Range> chosen;
    std::optional<std::int64_t> anchor;
    std::optional<std::int64_t> hover;
    std::optional<AddAt> addAt;
    std::optional<Dragging> dragging;
    bool leaving = false;
    bool saving = false;
    std::optional<std::string> failed;

    /// Compares everything but the entry and the anchor.
    friend bool operator==(const PointEditing& a, const PointEditing& b);
};

/// The core's texts for the chosen run and the hovered point.
struct PointWords {
    std::optional<std::vector<std::string>> chosen;
    std::optional<std::vector<std::string>> hover;
    friend bool operator==(const PointWords&, const PointWords&) = default;
};

/// Which points the maps draw at a zoom, and one in how many that is.
struct ShownPoints {
    std::vector<std::int64_t> indices;
    std::int64_t every = 1;
    friend bool operator==(const ShownPoints&, const ShownPoints&) = default;
};

}  // namespace pathwright::app
