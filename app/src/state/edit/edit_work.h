#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <utility>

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
};

}  // namespace pathwright::app
