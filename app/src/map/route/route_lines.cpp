// SPDX-License-Identifier: GPL-3.0-or-later
#include "map/route/route_lines.h"

#include <QPaintDevice>
#include <QPainter>
#include <QWidget>
#include <algorithm>

#include "async/background.h"
#include "look/motion.h"
#include "look/theme.h"
#include "map/offline_camera.h"
#include "map/projection.h"

namespace pathwright::map::route {
namespace {

using look::Theme;

const QColor lineWhite(255, 255, 255);
constexpr int drawInDelayMs = 420;
constexpr int drawInStepMs = 17;

QPen solidPen(QColor colour, double width) {
    QPen pen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    pen.setMiterLimit(10);
    return pen;
}

QPen dashPen(QColor colour, double width, double on, double off) {
    QPen pen = solidPen(colour, width);
    pen.setDashPattern({on / width, off / width});
    return pen;
}

}  // namespace

RouteLines::RouteLines(QWidget& view) : view_(view) {
    linePicture_.setLanded(this, [this] { emit changed(); });
    drawTimer_.setSingleShot(true);
    drawTimer_.setTimerType(Qt::PreciseTimer);
    connect(&drawTimer_, &QTimer::timeout, this, [this] {
        if (stepDrawIn()) drawTimer_.start(drawInStepMs);
    });
}

RouteLines::~RouteLines() = default;

bool RouteLines::sameLines(const std::optional<Preview>& a, const std::optional<Preview>& b) {
    return a && b && a->line == b->line && a->reference == b->reference &&
           a->members.size() == b->members.size() &&
           std::equal(
               a->members.begin(), a->members.end(), b->members.begin(),
               [](const PreviewMember& x, const PreviewMember& y) { return x.line == y.line; });
}

void RouteLines::project(const std::optional<Preview>& preview) {
    auto lines = std::make_shared<Projected>();
    auto projectLine = [&lines](const std::vector<Coordinate>& line) {
        std::vector<QPointF> out;
        out.reserve(line.size());
        for (const Coordinate& c : line) out.push_back(projection::project(c));
        LineDetail detail = LineDetail::unranked(std::move(out));
        if (!detail.empty()) {
            // By corners: a one-point line's empty rectangle still counts.
            const QRectF b = detail.bounds();
            QRectF& all = lines->bounds;
            all =
                lines->hasBounds
                    ? QRectF(QPointF(std::min(all.left(), b.left()), std::min(all.top(), b.top())),
                             QPointF(std::max(all.right(), b.right()),
                                     std::max(all.bottom(), b.bottom())))
                    : b;
            lines->hasBounds = true;
        }
        return detail;
    };
    ++generation_;
    if (preview) {
        lines->line = projectLine(preview->line);
        lines->reference = projectLine(preview->reference);
        for (const PreviewMember& member : preview->members)
            lines->members.push_back(projectLine(member.line));
    }
    projected_ = std::move(lines);
    if (preview) rank();
}

void RouteLines::rank() {
    // Ranking a long line's points takes longer than a frame; until it is done every point is
    // stroked, and the draw-in waits longer than that before it starts. The ranked lines are
    // made there whole, as the pool may be stroking the unranked ones meanwhile.
    app::Background::run(
        this, "map: ranking the lines' points",
        [unranked = projected_] {
            auto ranked = std::make_shared<Projected>();
            ranked->bounds = unranked->bounds;
            ranked->hasBounds = unranked->hasBounds;
            ranked->line = LineDetail(unranked->line.points());
            ranked->reference = LineDetail(unranked->reference.points());
            ranked->members.reserve(unranked->members.size());
            for (const LineDetail& member : unranked->members)
                ranked->members.emplace_back(member.points());
            return std::shared_ptr<const Projected>(std::move(ranked));
        },
        [this, generation =
                   generation_](app::Background::Value<std::shared_ptr<const Projected>> ranked) {
            if (!ranked || generation != generation_) return;
            projected_ = std::move(*ranked);
            emit changed();
        });
}

void RouteLines::drawIn(const std::optional<Preview>& preview) {
    drawTimer_.stop();
    drawStep_ = -1;
    if (!preview) return;
    const int members = static_cast<int>(preview->members.size());
    drawSteps_ = DrawIn::steps(members);
    drawExponent_ = DrawIn::exponent(members);
    drawIn_.progress = 0;
    drawStep_ = 0;
    emit changed();
    if (!look::Motion::enabled()) {
        while (stepDrawIn()) {
        }
        return;
    }
    // The growing line's layers are made on the pool while the draw-in waits to start.
    const QSize pixels = GrowingLine::pixelsFor(view_.size(), view_.devicePixelRatioF());
    if (!pixels.isEmpty() && !growingLine_.holds(pixels))
        app::Background::run(
            this, "map: readying the growing line",
            [pixels] { return GrowingLine::cleared(pixels); },
            [this](app::Background::Value<std::pair<QImage, QImage>> layers) {
                if (layers) growingLine_.adopt(std::move(*layers));
            });
    if (!pixels.isEmpty() && !preview->members.empty() && !grownMembers_.holds(pixels))
        app::Background::run(
            this, "map: readying the grown members",
            [pixels] { return GrowingLine::cleared(pixels).first; },
            [this](app::Background::Value<QImage> layer) {
                if (layer) grownMembers_.adopt(std::move(*layer));
            });
    drawTimer_.start(drawInDelayMs);
}

bool RouteLines::stepDrawIn() {
    if (drawStep_ < 0) return false;
    ++drawStep_;
    if (drawStep_ >= drawSteps_) {
        drawIn_.progress = 1;
        drawStep_ = -1;
        emit changed();
        return false;
    }
    drawIn_.progress = DrawIn::at(drawStep_, drawSteps_, drawExponent_);
    emit changed();
    return true;
}

RouteLines::LineArt RouteLines::lineArt(const OfflineCamera& camera, QSizeF size,
                                        const Preview& preview, const DrawIn& drawIn) const {
    LineArt art;
    art.lines = projected_;
    art.anchor = camera.anchor();
    art.centre = camera.center();
    art.scale = camera.scale();
    // Only the points that move a line by half a device pixel or more at this scale are stroked.
    art.level = LineDetail::levelFor(camera.scale(), view_.devicePixelRatioF());
    art.size = size;
    const int n = static_cast<int>(preview.members.size());
    for (int i = 0; i < n; ++i) {
        const PreviewMember& member = preview.members[std::size_t(i)];
        const std::size_t shown = drawIn.visibleCount(member.line.size(), i, n);
        if (shown < 2 || std::size_t(i) >= projected_->members.size()) continue;
        if (preview.faintMembers)
            art.members.push_back({std::size_t(i), shown,
                                   solidPen(Theme::withAlpha(Theme::ink(), 0.55f), 5.5),
                                   solidPen(Theme::withAlpha(Theme::paper(), 0.92f), 3)});
        else
            art.members.push_back({std::size_t(i), shown,
                                   solidPen(Theme::withAlpha(lineWhite, 0.9f), 7),
                                   solidPen(Theme::routeColor(i), 3.5)});
    }
    art.reference = dashPen(lineWhite, 3.5, 3, 9);
    art.lineShown = drawIn.visibleCount(projected_->line.size());
    art.casing = solidPen(Theme::withAlpha(lineWhite, 0.9f), 7.5);
    art.core = solidPen(Theme::signal(), 4);
    return art;
}

void RouteLines::strokeLine(QPainter& p, const LineArt& art, const LineDetail& line,
                            std::size_t count, const QPen& under, const QPen& over) {
    // Only the runs that come near the view are stroked.
    const QRectF near = QRectF(QPointF(0, 0), art.size).adjusted(-40, -40, 40, 40);
    const auto screen = [&art](QPointF point) { return art.screen(point); };
    // Cut into short runs, but where the casing is faint its doubled seams would show.
    const int longest = under.color().alphaF() >= 0.85f ? 128 : 0;
    const std::vector<QPolygonF> runs = line.onView(art.level, count, screen, near, longest);
    p.setPen(under);
    for (const QPolygonF& run : runs) p.drawPolyline(run);
    p.setPen(over);
    for (const QPolygonF& run : runs) p.drawPolyline(run);
}

void RouteLines::paintLineArt(QPainter& p, const LineArt& art,
                              const std::function<void(QPainter&)>& mainLine,
                              const std::function<std::size_t(QPainter&)>& grownMembers) {
    const Projected& lines = *art.lines;
    const auto screen = [&art](QPointF point) { return art.screen(point); };
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::NoBrush);
    // 1. Members.
    const std::size_t grown = grownMembers ? grownMembers(p) : 0;
    for (std::size_t k = grown; k < art.members.size(); ++k) {
        const LineArt::Member& member = art.members[k];
        if (member.index < lines.members.size())
            strokeLine(p, art, lines.members[member.index], member.shown, member.under,
                       member.over);
    }
    // 2. The reference line in full.
    if (lines.reference.size() >= 2) {
        p.setPen(art.reference);
        // One dash pattern along the whole line: its runs are not stroked apart.
        for (const QPolygonF& run : lines.reference.onView(art.level, lines.reference.size(),
                                                           screen, QRectF(-1e7, -1e7, 2e7, 2e7)))
            p.drawPolyline(run);
    }
    // 3. The main line as far as it has grown.
    if (art.lineShown >= 2) {
        if (mainLine)
            mainLine(p);
        else
            strokeLine(p, art, lines.line, art.lineShown, art.casing, art.core);
    }
}

QRectF RouteLines::onView(const OfflineCamera& camera) const {
    if (!projected_->hasBounds) return {};
    const QPointF a = camera.screen(projected_->bounds.topLeft());
    const QPointF b = camera.screen(projected_->bounds.bottomRight());
    // Wide enough for the casing's half width and its antialiasing.
    return QRectF(a, b).normalized().adjusted(-8, -8, 8, 8);
}

void RouteLines::paint(QPainter& painter, const OfflineCamera& camera, QSizeF size,
                       const Preview& preview, bool moving) {
    const LineArt art = lineArt(camera, size, preview, drawIn_);
    // Growing in, each frame strokes only what grew since the last; the same holds once grown
    // until the lines' picture lands.
    const auto growing = [&](QPainter& p) {
        growingLine_.draw(p, camera, size, generation_, projected_->line, art.level, art.lineShown,
                          art.casing, art.core);
    };
    // The members grown in full come from their layer, each stroked into it once.
    const auto grownMembers = [&](QPainter& p) -> std::size_t {
        std::size_t done = 0;
        while (done < art.members.size() && art.members[done].index < art.lines->members.size() &&
               art.members[done].shown == art.lines->members[art.members[done].index].size())
            ++done;
        grownMembers_.draw(p, camera, size, generation_, art.level, done,
                           [&art](QPainter& layer, std::size_t from, std::size_t to) {
                               for (std::size_t k = from; k < to; ++k) {
                                   const LineArt::Member& member = art.members[k];
                                   strokeLine(layer, art, art.lines->members[member.index],
                                              member.shown, member.under, member.over);
                               }
                           });
        return done;
    };
    // What the pool strokes: the lines grown in full.
    const auto grown = [this, &camera, &preview, size] {
        return LinePicture::Paint([art = lineArt(camera, size, preview, DrawIn{1})](QPainter& p) {
            paintLineArt(p, art, nullptr);
        });
    };
    if (drawIn_.progress >= 1) {
        // Grown in full, the lines are kept as a picture: a pan copies it, a zoom scales it
        // until the camera rests and the pool has stroked them again.
        linePicture_.draw(
            painter, camera, size, generation_, onView(camera), moving,
            [&](QPainter& p) { paintLineArt(p, art, growing, grownMembers); }, grown);
    } else {
        paintLineArt(painter, art, growing, grownMembers);
        // The grown lines' picture is painted while they grow, to be ready at the end; from the
        // ranked lines, as a picture painted at the end would be.
        const Projected& lines = *projected_;
        const bool ranked = lines.line.ranked() && lines.reference.ranked() &&
                            std::all_of(lines.members.begin(), lines.members.end(),
                                        [](const LineDetail& member) { return member.ranked(); });
        if (ranked && !moving)
            linePicture_.prepare(camera, size,
                                 painter.device() ? painter.device()->devicePixelRatioF() : 1.0,
                                 generation_, onView(camera), grown);
    }
}

}  // namespace pathwright::map::route
