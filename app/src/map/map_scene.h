// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QString>
#include <optional>
#include <vector>

#include "map/projection.h"

namespace pathwright::map {

enum class PointKind { via, shaping };

/// A numbered stop of the preview.
struct RoutePoint {
    Coordinate coordinate;
    PointKind kind = PointKind::via;
};

enum class ChangeHandle { start, end, cut };

/// A tag of an open trim, split or join; one with a handle can be dragged along the track.
struct MapEditTag {
    QString title;
    QString text;
    Coordinate coordinate;
    std::optional<ChangeHandle> handle;
};

/// A line shown together with others, each in its own route colour.
struct PreviewMember {
    QString id;
    QString name;
    std::vector<Coordinate> line;
    double lengthKm = 0;
};

/// What the map shows of the selection: the app state's preview, as far as the map reads it.
struct Preview {
    std::vector<Coordinate> line;
    std::vector<RoutePoint> pins;
    std::vector<Coordinate> reference;
    std::vector<PreviewMember> members;
    bool quiet = false;
    bool faintMembers = false;
    std::vector<MapEditTag> editTags;
    std::vector<Coordinate> fitPoints;
};

/// The handle for dragging a stretch of the planned line onto another road.
struct LineDrag {
    int after = 0;
    Coordinate from;
    Coordinate to;
    std::vector<Coordinate> line;
    Coordinate at;
    bool dragging = false;
};

struct SavedPlace {
    QString id;
    QString name;
    QString symbol;
    Coordinate at;
};

struct PlaceDrag {
    QString id;
    Coordinate at;
};

/// The open point edit as the map draws and drags it.
struct PointEditing {
    std::vector<Coordinate> points;
    std::vector<int> changed;
    std::optional<std::pair<int, int>> chosen;  ///< first and last index, inclusive
    std::optional<int> hover;
    struct AddAt {
        int after = 0;
        Coordinate at;
    };
    std::optional<AddAt> addAt;
    struct Dragging {
        int index = 0;
        Coordinate at;
    };
    std::optional<Dragging> dragging;
};

struct GraphSample {
    double lat = 0;
    double lon = 0;
    QString kmText;
    QString heightText;
    QString speedText;
};

/// A track of the height and speed graph: its samples, and which of heights and times it has.
struct GraphTrack {
    std::vector<GraphSample> samples;
    bool hasHeights = false;
    bool hasTimes = false;
};

/// Everything of the app state the drawn map paints. The window fills it from the app state.
struct MapScene {
    std::optional<Preview> preview;
    std::optional<LineDrag> lineDrag;
    std::vector<SavedPlace> places;
    QString openPlaceId;
    std::optional<PlaceDrag> placeDrag;
    bool newPlaceWaiting = false;
    std::optional<Coordinate> placeFocus;
    std::optional<PointEditing> pointEditing;
    std::vector<int> shownPoints;  ///< the point edit's indices to draw at this scale
    std::optional<std::vector<QString>> chosenWords;
    std::optional<std::vector<QString>> hoverWords;
    bool graphShown = false;
    bool graphSpeed = false;
    std::vector<GraphTrack> graphTracks;
    struct Pointer {
        int track = 0;
        int sample = 0;
    };
    std::optional<Pointer> graphPointer;

    /// The sample the graph pointer names, when it names one.
    const GraphSample* graphPointed() const {
        if (!graphShown || !graphPointer) return nullptr;
        if (graphPointer->track < 0 || graphPointer->track >= int(graphTracks.size()))
            return nullptr;
        const auto& samples = graphTracks[graphPointer->track].samples;
        if (graphPointer->sample < 0 || graphPointer->sample >= int(samples.size())) return nullptr;
        return &samples[graphPointer->sample];
    }
};

}  // namespace pathwright::map
