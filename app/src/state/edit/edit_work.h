// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QTimer>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "async/latest_task.h"
#include "state/edit/track_editing.h"

namespace pathwright::app {

/// The editing's plain state beside its records: what is opening, the queue of point steps and
/// the words kept for the map's paints.
struct TrackEditing::Work {
    /// A change or an edit is being opened; a second start does nothing.
    bool opening = false;
    std::deque<std::pair<std::string, PointStep>> steps;
    bool stepRunning = false;
    /// Bumped on every new view of the point edit.
    std::uint64_t viewGeneration = 0;
    struct WordsKey {
        const void* editor = nullptr;
        std::uint64_t generation = 0;
        std::optional<PointEditing::Range> chosen;
        std::optional<std::int64_t> hover;
        friend bool operator==(const WordsKey&, const WordsKey&) = default;
    };
    std::optional<WordsKey> wordsKey;
    PointWords words;
    /// The drawn points, kept for the paints and moves between view changes.
    struct ShownKey {
        const void* editor = nullptr;
        std::uint64_t generation = 0;
        std::optional<PointEditing::Range> chosen;
        double pointsPerDegree = 0;
        friend bool operator==(const ShownKey&, const ShownKey&) = default;
    };
    std::optional<ShownKey> shownKey;
    ShownPoints shown;
    /// The track as the map's view places it, kept while the view's key and the drawn points
    /// stay.
    struct IndexKey {
        const void* editor = nullptr;
        std::uint64_t generation = 0;
        std::uint64_t view = 0;
        std::vector<std::int64_t> shown;
        friend bool operator==(const IndexKey&, const IndexKey&) = default;
    };
    std::optional<IndexKey> indexKey;
    std::optional<edit_geometry::ScreenIndex> index;
    /// The view whose placing is to be made next, once the view has rested, or being made.
    struct IndexAsk {
        IndexKey key;
        edit_geometry::Screen screen;
    };
    std::optional<IndexAsk> indexAsked;
    QTimer indexRest;
    LatestTask indexTask{"editing points: placing the track for the view"};
    /// The table of the track's runs for the edit's current points, made with each of its
    /// views off the main thread; it answers the moves on every view until that view's own
    /// placing comes.
    std::shared_ptr<const edit_geometry::TrackTable> table;
    const void* tableEditor = nullptr;
    std::uint64_t tableGeneration = 0;
    /// The points the placing reads off the main thread, copied once per view of the edit.
    std::shared_ptr<const std::vector<kit::TrackEdit::Point>> pointsCopy;
    std::uint64_t pointsCopyGeneration = 0;
    const void* pointsCopyEditor = nullptr;
};

}  // namespace pathwright::app
