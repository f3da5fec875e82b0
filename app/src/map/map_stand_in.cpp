// SPDX-License-Identifier: GPL-3.0-or-later
#include "map/map_stand_in.h"

#include <QImage>
#include <QLocale>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QTransform>
#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <utility>
#include <vector>

#include "async/background.h"
#include "look/theme.h"
#include "map/map_text.h"

namespace pathwright::map {
namespace {

using look::Theme;

const QColor white(255, 255, 255);

QPen roundPen(QColor colour, double width) {
    QPen pen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    pen.setMiterLimit(10);
    return pen;
}

QPolygonF polyline(const std::vector<Coordinate>& line, const Place& place) {
    QPolygonF points;
    points.reserve(static_cast<qsizetype>(line.size()));
    for (const Coordinate& c : line) points << place(c);
    return points;
}

// The part of the painter's device it can paint, in its own points.
QRectF paintable(const QPainter& painter) {
    const QPaintDevice* device = painter.device();
    if (!device) return {};
    const double ratio = device->devicePixelRatioF();
    QRectF area = painter.worldTransform().inverted().mapRect(
        QRectF(0, 0, device->width() / ratio, device->height() / ratio));
    if (painter.hasClipping()) area &= painter.clipBoundingRect();
    return area;
}

void strokeLine(QPainter& painter, const QPolygonF& points, const QPen& pen) {
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // Zoomed in, most of a long line lies off the view and stroking it costs most of a frame:
    // only the runs of segments that come near the view are stroked. A run ends at a point
    // farther off than the pen reaches, so its cap is never seen, and the runs are stroked as
    // one path so a line crossing itself is blended once, as before.
    const QRectF area = paintable(painter);
    if (area.isEmpty() || points.size() < 2) {
        painter.drawPolyline(points);
        return;
    }
    const double reach = pen.widthF() + 2;
    const QRectF near = area.adjusted(-reach, -reach, reach, reach);
    if (near.contains(points.boundingRect())) {
        painter.drawPolyline(points);
        return;
    }
    QPainterPath runs;
    bool open = false;
    for (qsizetype i = 1; i < points.size(); ++i) {
        const QPointF a = points[i - 1], b = points[i];
        const QRectF box = QRectF(a, b).normalized();
        const bool seen = box.right() >= near.left() && box.left() <= near.right() &&
                          box.bottom() >= near.top() && box.top() <= near.bottom();
        if (!seen) {
            open = false;
            continue;
        }
        if (!open) runs.moveTo(a);
        runs.lineTo(b);
        open = true;
    }
    if (!runs.isEmpty()) painter.strokePath(runs, pen);
}

void drawMemberTag(QPainter& painter, const PreviewMember& member, QPointF first, int i,
                   QColor colour) {
    const MapText text(member.name.toUpper(), MapFace::dinAlternate, 9);
    const QSizeF measured = text.size({200, 20});
    const QSizeF box(measured.width() + 16, measured.height() + 6);
    QPointF topLeft;
    switch (i % 4) {
        case 0:  // bottom-left corner at (+6, −6)
            topLeft = {first.x() + 6, first.y() - 6 - box.height()};
            break;
        case 1:  // top-left at (+6, +6)
            topLeft = {first.x() + 6, first.y() + 6};
            break;
        case 2:  // bottom-right at (−6, −6)
            topLeft = {first.x() - 6 - box.width(), first.y() - 6 - box.height()};
            break;
        default:  // top-right at (−6, +6)
            topLeft = {first.x() - 6 - box.width(), first.y() + 6};
            break;
    }
    const QRectF rect(topLeft, box);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::paper());
    painter.drawRoundedRect(rect, 2, 2);
    painter.fillRect(QRectF(rect.left(), rect.top(), 4, rect.height()), colour);
    text.drawLeftMiddle(painter, {rect.left() + 10, rect.center().y()}, Theme::ink());
}

// The ground's colours along the diagonal, in as many steps as the painter's own gradients use.
constexpr int groundSteps = 1024;

std::array<QRgb, groundSteps> groundColours() {
    const std::array<std::pair<double, QColor>, 3> stops{{
        {0.0, QColor::fromRgbF(0.36f, 0.31f, 0.23f)},
        {0.5, QColor::fromRgbF(0.55f, 0.45f, 0.31f)},
        {1.0, QColor::fromRgbF(0.29f, 0.27f, 0.21f)},
    }};
    std::array<QRgb, groundSteps> colours{};
    for (int i = 0; i < groundSteps; ++i) {
        const double t = static_cast<double>(i) / (groundSteps - 1);
        const std::size_t upper = t <= stops[1].first ? 1 : 2;
        const auto& [from, a] = stops[upper - 1];
        const auto& [to, b] = stops[upper];
        const double f = (t - from) / (to - from);
        auto mix = [f](int x, int y) { return static_cast<int>(std::lround(x + (y - x) * f)); };
        colours[static_cast<std::size_t>(i)] =
            qRgb(mix(a.red(), b.red()), mix(a.green(), b.green()), mix(a.blue(), b.blue()));
    }
    return colours;
}

// The ground's pixels from `left` to `right` of device row `row`, for a ground `size` points
// large at `ratio` device pixels a point. The gradient runs from the top-left corner to the
// bottom-right one, so a pixel's place along it is its centre projected on the diagonal.
void groundRow(QRgb* line, int row, int left, int right, double ratio, QSizeF size) {
    static const std::array<QRgb, groundSteps> colours = groundColours();
    const double w = size.width(), h = size.height();
    const double length = std::max(w * w + h * h, 1e-9);
    // The place along the gradient in steps of the table, fixed-point with 16 bits of fraction,
    // rounded to the nearest step as the painter's own gradients do.
    constexpr double fraction = 65536.0;
    const double scale = (groundSteps - 1) * fraction;
    const auto by = static_cast<std::int32_t>(std::lround(w / ratio / length * scale));
    const double t = (0.5 / ratio * w + (row + 0.5) / ratio * h) / length;
    auto at = static_cast<std::int32_t>(std::lround(t * scale + fraction / 2)) + left * by;
    // The clamp is needed only before the gradient's start and past its end: the columns between
    // take their step straight from the place, at half the cost of clamping each.
    QRgb* pixel = line;
    QRgb* const end = line + (right - left);
    for (; pixel < end && at < 0; ++pixel, at += by) *pixel = colours.front();
    constexpr std::int32_t past = groundSteps << 16;
    for (; pixel < end && at < past; ++pixel, at += by)
        *pixel = colours[static_cast<std::size_t>(at >> 16)];
    std::fill(pixel, end, colours.back());
}

// A row's part of the ground to write: its first pixel, its device row and its columns.
struct GroundSpan {
    QRgb* line;
    int row;
    int left;
    int right;
};

// Writes the spans, a pool thread taking bands of them beside this one: a window's first frame
// wrote a million pixels of ground on the main thread alone. The two take bands from one count,
// so this thread never waits for the other to start; it waits only for a band the other has
// taken to be written, and the other, if it starts late, finds nothing left and touches nothing.
void writeGroundSpans(std::vector<GroundSpan> spans, double ratio, QSizeF size) {
    constexpr std::size_t band = 32;
    constexpr std::size_t sharedFrom = 4 * band;
    struct Work {
        std::vector<GroundSpan> spans;
        double ratio;
        QSizeF size;
        std::atomic<std::size_t> next{0};
        std::atomic<std::size_t> written{0};
        void take() {
            const std::size_t total = spans.size();
            for (std::size_t first = next.fetch_add(band); first < total;
                 first = next.fetch_add(band)) {
                const std::size_t last = std::min(first + band, total);
                for (std::size_t i = first; i < last; ++i)
                    groundRow(spans[i].line, spans[i].row, spans[i].left, spans[i].right, ratio,
                              size);
                written.fetch_add(last - first);
                written.notify_all();
            }
        }
    };
    auto work = std::make_shared<Work>();
    work->spans = std::move(spans);
    work->ratio = ratio;
    work->size = size;
    const std::size_t total = work->spans.size();
    if (total >= sharedFrom) app::Background::pool().start([work] { work->take(); });
    work->take();
    for (std::size_t seen = work->written.load(); seen < total; seen = work->written.load())
        work->written.wait(seen);
}

// Opaque, so it is copied rather than blended.
QImage groundPicture(QSize pixels, double ratio, QSizeF size) {
    QImage picture(pixels, QImage::Format_RGB32);
    picture.setDevicePixelRatio(ratio);
    for (int row = 0; row < pixels.height(); ++row)
        groundRow(reinterpret_cast<QRgb*>(picture.scanLine(row)), row, 0, pixels.width(), ratio,
                  size);
    return picture;
}

// Writes the ground straight into the image the painter draws on, when nothing there would
// make it differ from copying the picture: a 32-bit image not shared, whole device pixels, no
// clip of the painter's own, full opacity. Only the region being painted is written. A window's
// first frame then touches no view-sized picture of its own, which on a loaded machine cost
// as much as the rest of the paint.
bool writeGroundInPlace(QPainter& painter, QSize pixels, double ratio, QSizeF size) {
    QPaintEngine* engine = painter.paintEngine();
    if (!engine || engine->type() != QPaintEngine::Raster) return false;
    QPaintDevice* device = engine->paintDevice();
    if (!device || device->devType() != QInternal::Image) return false;
    auto* image = static_cast<QImage*>(device);
    const QImage::Format format = image->format();
    if (format != QImage::Format_RGB32 && format != QImage::Format_ARGB32 &&
        format != QImage::Format_ARGB32_Premultiplied)
        return false;
    if (!image->isDetached() || painter.hasClipping() || painter.opacity() != 1.0) return false;
    const QPainter::CompositionMode mode = painter.compositionMode();
    if (mode != QPainter::CompositionMode_SourceOver && mode != QPainter::CompositionMode_Source)
        return false;
    const QTransform transform = painter.deviceTransform();
    if (transform.type() > QTransform::TxScale || transform.m11() != ratio ||
        transform.m22() != ratio || transform.dx() != std::round(transform.dx()) ||
        transform.dy() != std::round(transform.dy()))
        return false;
    const QPoint origin(static_cast<int>(transform.dx()), static_cast<int>(transform.dy()));
    const QRect ground = QRect(origin, pixels).intersected(image->rect());
    const QRegion clip = engine->systemClip();
    const QRegion region = clip.isEmpty() ? QRegion(ground) : clip.intersected(ground);
    std::vector<GroundSpan> spans;
    uchar* const bits = image->bits();
    const qsizetype stride = image->bytesPerLine();
    for (const QRect& rect : region) {
        for (int y = rect.top(); y <= rect.bottom(); ++y)
            spans.push_back({reinterpret_cast<QRgb*>(bits + y * stride) + rect.left(),
                             y - origin.y(), rect.left() - origin.x(),
                             rect.right() + 1 - origin.x()});
    }
    writeGroundSpans(std::move(spans), ratio, size);
    return true;
}

}  // namespace

void fillGround(QPainter& painter, QSizeF size) {
    // Painted once per size and copied; written pixel by pixel, as the painter's gradient fill
    // would, at a fraction of its cost. The first paint at a size writes in place; a size
    // painted again is worth the picture, which is quicker to copy than to write anew.
    static QImage cached;
    static std::pair<QSize, double> writtenInPlace;
    const double ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QSize pixels(static_cast<int>(std::ceil(size.width() * ratio)),
                       static_cast<int>(std::ceil(size.height() * ratio)));
    if (cached.size() != pixels || cached.devicePixelRatio() != ratio) {
        if (writtenInPlace != std::pair{pixels, ratio} &&
            writeGroundInPlace(painter, pixels, ratio, size)) {
            writtenInPlace = {pixels, ratio};
            return;
        }
        cached = groundPicture(pixels, ratio, size);
    }
    painter.drawImage(QPointF(0, 0), cached);
}

MapStandIn::MapStandIn(QWidget* parent) : QWidget(parent) {}

void MapStandIn::setPreview(std::optional<Preview> preview) {
    preview_ = std::move(preview);
    update();
}

void MapStandIn::setPanelWidth(double width) {
    panelWidth_ = width;
    update();
}

void MapStandIn::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    drawPlain(painter, size(), preview_, panelWidth_);
}

std::optional<Place> MapStandIn::plainProjection(const Preview& preview, QSizeF size,
                                                 double panelWidth) {
    double minLat = INFINITY, maxLat = -INFINITY, minLon = INFINITY, maxLon = -INFINITY;
    bool any = false;
    auto take = [&](Coordinate c) {
        minLat = std::min(minLat, c.lat);
        maxLat = std::max(maxLat, c.lat);
        minLon = std::min(minLon, c.lon);
        maxLon = std::max(maxLon, c.lon);
        any = true;
    };
    for (const auto& c : preview.line) take(c);
    for (const auto& c : preview.reference) take(c);
    for (const auto& pin : preview.pins) take(pin.coordinate);
    for (const auto& member : preview.members)
        for (const auto& c : member.line) take(c);
    if (!any) return std::nullopt;
    const QRectF fit(panelWidth + 70, 250, std::max(size.width() - panelWidth - 140, 120.0),
                     std::max(size.height() - 330, 120.0));
    const double c = std::cos((minLat + maxLat) / 2 * std::numbers::pi / 180);
    double spanX = c * (maxLon - minLon), spanY = maxLat - minLat;
    if (spanX <= 0.0001) spanX = 0.0001;
    if (spanY <= 0.0001) spanY = 0.0001;
    const double scale = std::min(fit.height() / spanY, fit.width() / spanX);
    const double left = fit.center().x() - spanX * scale / 2;
    const double top = fit.center().y() - spanY * scale / 2;
    return Place([=](Coordinate p) {
        return QPointF(left + (p.lon - minLon) * c * scale, top + (maxLat - p.lat) * scale);
    });
}

void MapStandIn::drawPlain(QPainter& painter, QSizeF size, const std::optional<Preview>& preview,
                           double panelWidth) {
    painter.setRenderHint(QPainter::Antialiasing);
    fillGround(painter, size);
    if (!preview) return;
    if (const auto place = plainProjection(*preview, size, panelWidth))
        drawPreview(painter, *preview, *place);
}

void MapStandIn::drawPreview(QPainter& painter, const Preview& preview, const Place& place) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    for (std::size_t i = 0; i < preview.members.size(); ++i) {
        const PreviewMember& member = preview.members[i];
        if (member.line.size() < 2) continue;
        const QPolygonF points = polyline(member.line, place);
        if (preview.faintMembers) {
            strokeLine(painter, points, roundPen(Theme::withAlpha(Theme::ink(), 0.55f), 5.5));
            strokeLine(painter, points, roundPen(Theme::withAlpha(Theme::paper(), 0.92f), 3));
            continue;
        }
        const QColor colour = Theme::routeColor(static_cast<int>(i));
        strokeLine(painter, points, roundPen(Theme::withAlpha(white, 0.9f), 7));
        strokeLine(painter, points, roundPen(colour, 3.5));
        if (preview.quiet) continue;
        drawMemberTag(painter, member, points.first(), static_cast<int>(i), colour);
        painter.setPen(QPen(white, 2));
        painter.setBrush(colour);
        painter.drawEllipse(points.last(), 6, 6);
    }
    if (preview.reference.size() >= 2) {
        QPen dashed = roundPen(white, 3.5);
        dashed.setDashPattern({3 / 3.5, 9 / 3.5});
        strokeLine(painter, polyline(preview.reference, place), dashed);
    }
    if (preview.line.size() >= 2) {
        const QPolygonF points = polyline(preview.line, place);
        strokeLine(painter, points, roundPen(Theme::withAlpha(white, 0.9f), 7.5));
        strokeLine(painter, points, roundPen(Theme::signal(), 4));
    }
    for (std::size_t i = 0; i < preview.pins.size(); ++i) {
        const RoutePoint& pin = preview.pins[i];
        const QPointF at = place(pin.coordinate);
        if (pin.kind == PointKind::via) {
            painter.setPen(QPen(white, 2.5));
            painter.setBrush(Theme::signal());
            painter.drawEllipse(at, 12, 12);
        } else {
            painter.setPen(QPen(Theme::ink(), 1.6));
            painter.setBrush(white);
            painter.drawEllipse(at, 7, 7);
        }
        const QString letter = i == 0                         ? QStringLiteral("A")
                               : i + 1 == preview.pins.size() ? QStringLiteral("B")
                                                              : QString();
        if (letter.isEmpty()) continue;
        const MapText text(letter, MapFace::dinCondensed, 14);
        const QSizeF s = text.size();
        text.drawTopLeft(painter, {at.x() - s.width() / 2, at.y() + 1.5 - s.height() / 2}, white);
    }
    painter.restore();
}

double MapStandIn::scaleStep(double pointsPerKm, double width) {
    static constexpr double steps[] = {5000, 2000, 1000, 500, 200, 100, 50,  20,
                                       10,   5,    2,    1,   0.5, 0.2, 0.1, 0.05};
    const double target = width / 5 / pointsPerKm;
    for (double step : steps)
        if (step <= target) return step;
    return 0.05;
}

QString MapStandIn::scaleLabel(double stepKm) {
    if (stepKm < 1) return QString::number(std::llround(stepKm * 1000)) + QStringLiteral(" M");
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale.toString(stepKm, 'f', 0) + QStringLiteral(" KM");
}

void MapStandIn::drawScale(QPainter& painter, QPointF at, double pointsPerKm, double width,
                           bool light) {
    if (!(pointsPerKm > 0) || !std::isfinite(pointsPerKm)) return;
    const double step = scaleStep(pointsPerKm, width);
    const QColor bar =
        light ? Theme::withAlpha(Theme::ink(), 0.85f) : Theme::withAlpha(Theme::paper(), 0.85f);
    const QColor halo =
        light ? Theme::withAlpha(Theme::paper(), 0.8f) : Theme::withAlpha(Theme::ink(), 0.5f);
    const double length = step * pointsPerKm;
    QPainterPath shape;
    shape.moveTo(at.x(), at.y() - 6);
    shape.lineTo(at.x(), at.y());
    shape.lineTo(at.x() + length, at.y());
    shape.lineTo(at.x() + length, at.y() - 6);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    for (const auto& [colour, penWidth] : {std::pair{halo, 5.0}, std::pair{bar, 2.0}}) {
        QPen pen(colour, penWidth, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin);
        pen.setMiterLimit(10);
        painter.setPen(pen);
        painter.drawPath(shape);
    }
    MapText(scaleLabel(step), MapFace::dinAlternate, 10, 1.2)
        .drawLeftMiddle(painter, {at.x() + length + 8, at.y() + 1}, bar);
    painter.restore();
}

}  // namespace pathwright::map
