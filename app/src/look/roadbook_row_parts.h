// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The row's measures, faces and geometry, shared by its two source files.

#include <QFont>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <optional>

#include "look/roadbook_row.h"
#include "look/row_text.h"
#include "look/type.h"

namespace pathwright::look::rowparts {

inline constexpr int textLeading = 12;
inline constexpr int textTrailing = 6;
inline constexpr int textVertical = 8;
inline constexpr int lineSpacing = 3;
inline constexpr int tagSpacing = 6;
inline constexpr int tagPadding = 5;
inline constexpr int tagHeight = 14;
inline constexpr int noteLines = 3;
inline constexpr int factsLines = 2;
inline constexpr int hoverSpacing = 2;
inline constexpr int hoverTrailing = 8;
inline constexpr int wordPadding = 5;
inline constexpr int wordHeight = 18;
inline constexpr int wordTrailing = 4;
inline constexpr int rightTrailing = 10;
inline constexpr int standingWidth = 96;
inline constexpr double lockPixels = 13;
inline constexpr double distanceShrink = 0.7;
inline constexpr int distanceTop = 5;
inline constexpr int distanceOverlap = 3;
inline constexpr int fieldSide = 5;
inline constexpr int fieldVertical = 2;

struct RowFonts {
    MeasuredFont title{faceFont(Face::DemiBold, 13.5)};
    MeasuredFont tag{faceFont(Face::DinAlternate, 8.5, 1)};
    MeasuredFont note{faceFont(Face::Regular, 11)};
    MeasuredFont word{faceFont(Face::DinAlternate, 8.5, 1)};
    MeasuredFont standing{faceFont(Face::DinAlternate, 9, 1.2)};
    MeasuredFont distance{faceFont(Face::DinCondensed, 24)};
    MeasuredFont unit{faceFont(Face::DinAlternate, 8.5, 1.4)};
};

/// Made on first use, after the application, and shared by every row.
const RowFonts& rowFonts();
int ceilWidth(double width);
/// The width of the hover word's button.
int wordWidth(const QString& word);

}  // namespace pathwright::look::rowparts

namespace pathwright::look {

// Where everything of the row stands for one width and hover state.
struct RoadbookRow::Layout {
    int width = -1;
    bool showsHover = false;
    int height = minimumHeight;
    QRectF title;
    QString titleText;
    QRectF tag;
    QRectF note;
    QStringList noteLines;
    QRectF facts;
    QStringList factsLines;
    QRectF standing;
    QStringList standingLines;
    double distanceLeft = 0;
    QRectF distance;
    QFont distanceFont;
    QString distanceText;
    QRectF unit;
};

// What the fields measure at their natural width, worked out once per fields: a list's layout
// asks a row's height for several widths, and shaping text is the dear part of it.
struct RoadbookRow::Measures {
    explicit Measures(WrappedText wrappedNote) : note(std::move(wrappedNote)) {}
    WrappedText note;
    std::optional<WrappedText> facts;
    double tag = 0;
    int hover = 0;
    int right = 0;
    QStringList standing;
};

}  // namespace pathwright::look
