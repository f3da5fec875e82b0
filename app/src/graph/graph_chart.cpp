// SPDX-License-Identifier: GPL-3.0-or-later
#include "graph/graph_chart.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "log/app_log.h"
#include "state/app_model.h"
#include "state/graph/graph.h"

namespace pathwright::app {

// Maps distances and values to places in the canvas, finds the sample under the mouse and paints
// the chart. GraphBand hands over the band through setBand, while tracks, mode and pointer are
// read from the model at each paint. Mouse events write the pointer into the model, and its
// editingChanged signal brings the repaint, which reuses the kept picture of the plot if nothing
// but the pointer changed.
ChartMapping::ChartMapping(QSizeF canvas, const kit::TrackGraph::Band& band)
    : size(canvas), xMax(band.xMax), yMin(band.yMin), yMax(band.yMax) {}

// On a canvas 600 wide the plot is 600 - 48 - 18 = 534, so 5 km of 10 lies at 48 + 267 = 315. The
// lower bound avoids dividing by zero when the band has no length.
double ChartMapping::x(double km) const { return left + km / std::max(xMax, 0.001) * plotWidth(); }

// Screen heights grow downwards, hence 1 minus the share: yMin falls on the baseline and yMax on
// the plot's top.
double ChartMapping::y(double value) const {
    return top + (1 - (value - yMin) / std::max(yMax - yMin, 0.001)) * plotHeight();
}

namespace graph_chart {

// Undoes ChartMapping::x: mouse x 315 in that canvas is 5 km. A track of 8 km with 81 samples then
// gives round(5 / 8 * 80) = sample 50, which takes the samples as evenly spaced.
std::optional<GraphPointer> point(QPointF mouse, QSizeF size, const kit::TrackGraph::Band& band,
                                  const std::vector<GraphTrack>& tracks, bool speed) {
    const ChartMapping m(size, band);
    if (mouse.x() < m.left - 4 || mouse.x() > size.width() - m.right + 4) return std::nullopt;
    const double k = (mouse.x() - m.left) / std::max(m.plotWidth(), 1.0) * band.xMax;
    std::optional<GraphPointer> best;
    double bestDistance = 0;
    for (std::size_t t = 0; t < tracks.size(); ++t) {
        const auto& profile = tracks[t].profile;
        const auto count = profile.samples.size();
        // Two samples at least: with none, count - 1 would wrap round, as the count is unsigned.
        if (!profile.draws(speed) || count < 2) continue;
        // One hundredth of the band's length is allowed past a track's end. With a 10 km band and
        // the mouse at 5 km, a track of 4.95 km still answers with its last sample, one of 4.8 km
        // does not.
        if (profile.km < k - 0.01 * band.xMax) continue;
        // The sample by its place along the track: one computation, no search.
        const double at = std::round(k / std::max(profile.km, 0.001) * double(count - 1));
        // Clamping leaves a NaN as it is, and turning one into an index is undefined.
        if (!std::isfinite(at)) continue;
        const auto index = std::size_t(std::clamp(at, 0.0, double(count - 1)));
        const auto value = profile.samples[index].value(speed);
        if (!value) continue;
        const double distance = std::abs(m.y(*value) - mouse.y());
        if (!std::isfinite(distance)) continue;
        if (!best || distance < bestDistance) {
            // The index counts skipped tracks too, so it fits the model's full list.
            best = GraphPointer{int(t), int(index)};
            bestDistance = distance;
        }
    }
    return best;
}

QRectF labelBox(const ChartMapping& mapping, double x, double width) {
    double left = x + 8;
    // With the plot ending at 582, a box 100 wide at x 500 would reach 608, so it moves left to
    // 392. It does not start before the plot's left edge, even when there is too little room.
    if (left + width > mapping.left + mapping.plotWidth())
        left = std::max(x - width - 8, mapping.left);
    return {left, mapping.top + 2, width, 22};
}

}  // namespace graph_chart

GraphChart::GraphChart(AppModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    setObjectName(QStringLiteral("graphChart"));
    // Without tracking, Qt reports moves only while a button is held.
    setMouseTracking(true);
    connect(&model_, &AppModel::editingChanged, this, qOverload<>(&QWidget::update));
}

void GraphChart::setBand(const kit::TrackGraph::Band& band) {
    if (band == band_) return;
    band_ = band;
    update();
}

void GraphChart::paintEvent(QPaintEvent*) {
    try {
        const auto& editing = model_.graph().state();
        const qreal ratio = devicePixelRatioF();
        // Everything the plot depends on is compared, the screen's pixel ratio included; a new
        // input to paintPlot has to be added here and to Kept, or an outdated picture stays.
        const bool fresh = kept_ && kept_->size == size() && kept_->ratio == ratio &&
                           kept_->speed == editing.graphSpeed && kept_->band == band_ &&
                           kept_->tracks == editing.graphTracks;
        ChartScene now{band_, {}, editing.graphSpeed, editing.graphPointer};
        if (!fresh) {
            // The tracks are copied only for a new drawing, which spares each hover that copy.
            now.tracks = editing.graphTracks;
            // Real pixels: 500 by 130 at ratio 2 becomes 1000 by 260, and setting the ratio lets
            // the painting go on in widget units.
            plot_ = QImage(size() * ratio, QImage::Format_ARGB32_Premultiplied);
            plot_.setDevicePixelRatio(ratio);
            plot_.fill(Qt::transparent);
            QPainter into(&plot_);
            into.setRenderHint(QPainter::Antialiasing);
            graph_chart::paintPlot(into, ChartMapping(size(), band_), now);
            kept_ = Kept{band_, now.tracks, editing.graphSpeed, size(), ratio};
        }
        QPainter painter(this);
        painter.drawImage(QPointF(0, 0), plot_);
        painter.setRenderHint(QPainter::Antialiasing);
        if (const auto at = graph_chart::pointed(editing.graphTracks, editing.graphPointer))
            graph_chart::paintPointer(painter, ChartMapping(size(), band_), *at->first, *at->second,
                                      editing.graphSpeed);
    } catch (const std::exception& e) {
        kit::AppLog::error(std::string("graph: the chart could not be drawn: ") + e.what());
    }
}

// Off the plot point returns nothing, which clears the pointer by the same call.
void GraphChart::mouseMoveEvent(QMouseEvent* event) {
    try {
        const auto& editing = model_.graph().state();
        model_.graph().setGraphPointer(graph_chart::point(event->position(), size(), band_,
                                                          editing.graphTracks, editing.graphSpeed));
    } catch (const std::exception& e) {
        kit::AppLog::error(std::string("graph: the pointer could not be placed: ") + e.what());
    }
}

// No move event tells of the mouse leaving, so the pointer's line would stay without this.
void GraphChart::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    model_.graph().setGraphPointer(std::nullopt);
}

}  // namespace pathwright::app
