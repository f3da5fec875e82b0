// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QWidget>
#include <optional>
#include <vector>

#include "state/graph/graph_records.h"
#include "track/track_graph.h"

namespace pathwright::app {

class AppModel;

/// Where the chart's plot lies in a canvas and how distances and values map onto it.
struct ChartMapping {
    QSizeF size;
    double left = 48, right = 18, top = 12, bottom = 22;
    double xMax = 1, yMin = 0, yMax = 1;

    ChartMapping(QSizeF canvas, const kit::TrackGraph::Band& band);
    ChartMapping() = default;

    double plotWidth() const { return size.width() - left - right; }
    double plotHeight() const { return size.height() - top - bottom; }
    double baseline() const { return size.height() - bottom; }
    double x(double km) const;
    double y(double value) const;
};

/// What the chart draws: the band, the tracks, the mode and the pointed sample.
struct ChartScene {
    kit::TrackGraph::Band band;
    std::vector<GraphTrack> tracks;
    bool speed = false;
    std::optional<GraphPointer> pointer;
};

namespace graph_chart {

/// The sample under the mouse at `mouse` in a canvas of `size`: the track whose sample at
/// that distance lies nearest in height, the earlier one on a tie; none off the plot.
std::optional<GraphPointer> point(QPointF mouse, QSizeF size, const kit::TrackGraph::Band& band,
                                  const std::vector<GraphTrack>& tracks, bool speed);

/// The pointer's label box for a line at x: right of it, or left when it would pass the plot.
QRectF labelBox(const ChartMapping& mapping, double x, double width);

/// Ticks, baseline and the tracks' lines (the fill under a single one).
void paintPlot(QPainter& painter, const ChartMapping& mapping, const ChartScene& scene);
/// The pointer's line, disc and label box, when the sample has the quantity.
void paintPointer(QPainter& painter, const ChartMapping& mapping, const GraphTrack& track,
                  const kit::TrackGraph::Sample& sample, bool speed);
/// The track and sample the pointer names among the tracks; none when out of range.
std::optional<std::pair<const GraphTrack*, const kit::TrackGraph::Sample*>> pointed(
    const std::vector<GraphTrack>& tracks, const std::optional<GraphPointer>& pointer);
/// The whole chart.
void paint(QPainter& painter, QSizeF size, const ChartScene& scene);

}  // namespace graph_chart

/// The chart of the band: one canvas painted with QPainter. The plot is kept as a picture
/// until its band, tracks, mode or size change, so a hover repaints only the pointer over it.
class GraphChart : public QWidget {
  public:
    GraphChart(AppModel& model, QWidget* parent = nullptr);

    /// The band the head and key show too, taken once per drawing of the band.
    void setBand(const kit::TrackGraph::Band& band);
    /// Draws the plot anew at the next paint rather than the kept picture of it.
    void forgetPlot() { kept_.reset(); }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

  private:
    AppModel& model_;
    kit::TrackGraph::Band band_;
    QImage plot_;
    struct Kept {
        kit::TrackGraph::Band band;
        std::vector<GraphTrack> tracks;
        bool speed = false;
        QSize size;
        qreal ratio = 1;
    };
    std::optional<Kept> kept_;
};

}  // namespace pathwright::app
