// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/json_text.h"
#include "track_edit/track_edit.h"

namespace pathwright::core::track_edit {

/// One row of the change sheet: a part or a track.
struct Row {
    std::string tag;
    std::string title;
    std::string text;
    std::string km;
    bool cut = false;
};

/// A text tag on the map.
struct Tag {
    std::string title;
    std::string text;
    double lat = 0;
    double lon = 0;
};

/// A figure of the card or the totals: the number as shown and its unit.
struct Figure {
    std::string value;
    std::string unit;
};

/// Every text a trim, split or join sheet shows.
struct Words {
    std::string band;
    std::string bandRight;
    std::vector<Row> rows;
    std::vector<std::string> breaks;
    std::vector<Figure> figures;
    std::string strip;
    std::string stripText;
    std::vector<Tag> tags;
    std::string cardTitle;
    std::vector<Figure> cardFigures;
    std::string cardText;
    std::string button;
    std::string beside;
    std::optional<std::vector<std::string>> problem;
};

model::Json wordsJson(const Words& words);

/// The texts of keeping points first to last (pulled into range) of a track of two points or more.
Words trimWords(const Editable& track, std::uint64_t first, std::uint64_t last);

/// The texts of cutting a track of two points or more at a point (pulled into range).
Words splitWords(const Editable& track, std::uint64_t cut, const std::string& firstName,
                 const std::string& secondName);

/// The texts of joining the tracks in this order; titles and notes go with them by position.
Words joinWords(const std::vector<const Editable*>& tracks, const std::vector<std::string>& titles,
                const std::vector<std::string>& notes);

/// "{} min" below an hour, else "{} h {:02} min", of the seconds rounded to minutes.
std::string durationText(double seconds);

}  // namespace pathwright::core::track_edit
