// SPDX-License-Identifier: GPL-3.0-or-later
#include "look/paper.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <algorithm>
#include <cmath>
#include <exception>
#include <future>
#include <list>
#include <memory>
#include <optional>

#include "async/background.h"
#include "look/theme.h"

namespace pathwright::look {
namespace {

__extension__ using Wide = unsigned __int128;

// 2^64 mod (2^53 + 1): products whose low word falls below it would favour some values.
constexpr std::uint64_t rejectBelow = 0x1FFFFFFFFFF801;
constexpr std::uint64_t range = (std::uint64_t{1} << 53) + 1;

bool drawable(QSizeF size) {
    return std::isfinite(size.width()) && std::isfinite(size.height()) && size.width() > 0 &&
           size.height() > 0;
}

struct CachedPaper {
    QSizeF size;
    qreal ratio;
    QPixmap pixmap;  ///< null while the size has been painted only once
};

// A window has a handful of papers (panel, sheets, log); a resize drag makes new sizes that
// push out the oldest.
constexpr std::size_t cachedPapers = 6;
// Larger papers than two 4K screens are not kept.
constexpr double cachedPixelsAtMost = 2.0 * 3840 * 2160;

QPixmap paperPicture(QSizeF size, qreal ratio) {
    QPixmap pixmap(QSize(static_cast<int>(std::ceil(size.width() * ratio)),
                         static_cast<int>(std::ceil(size.height() * ratio))));
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Theme::paper());
    QPainter painter(&pixmap);
    drawPaper(painter, size);
    return pixmap;
}

// The picture of a paint to come, drawn on the pool; null when it could not be made.
struct AheadPaper {
    QSizeF size;
    qreal ratio;
    std::shared_future<QImage> picture;
};

std::optional<AheadPaper>& aheadPaper() {
    static std::optional<AheadPaper> ahead;
    return ahead;
}

std::list<CachedPaper>& paperCache() {
    static std::list<CachedPaper> cache;
    return cache;
}

// The picture of the paper of this size, or null the first time the size is painted: a paper
// painted once (a window's first frame, each step of a resize drag) is drawn in place, since
// making the panel's picture (1.3 MB) and copying it cost more than drawing its fibres there.
// A picture drawn ahead for the size is kept at once.
const QPixmap* keptPaper(QSizeF size, qreal ratio) {
    std::list<CachedPaper>& cache = paperCache();
    if (auto& ahead = aheadPaper(); ahead && ahead->size == size && ahead->ratio == ratio) {
        QImage picture = ahead->picture.get();
        ahead.reset();
        if (!picture.isNull()) {
            cache.push_front({size, ratio, QPixmap::fromImage(std::move(picture))});
            if (cache.size() > cachedPapers) cache.pop_back();
            return &cache.front().pixmap;
        }
    }
    for (auto it = cache.begin(); it != cache.end(); ++it) {
        if (it->size == size && it->ratio == ratio) {
            cache.splice(cache.begin(), cache, it);
            CachedPaper& kept = cache.front();
            if (kept.pixmap.isNull()) kept.pixmap = paperPicture(size, ratio);
            return &kept.pixmap;
        }
    }
    cache.push_front({size, ratio, QPixmap()});
    if (cache.size() > cachedPapers) cache.pop_back();
    return nullptr;
}

}  // namespace

void drawPaper(QPainter& painter, QSizeF size, const QRectF& within) {
    const QRectF area = within.isNull() ? QRectF(QPointF(0, 0), size) : within;
    // In bands, as drawPixmapInBands: drawn in place under a clip that is no rectangle (the
    // panel's rounded card), one fill as tall as the paper would start Qt's painting threads.
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const double band = rowsOnOneThread / ratio;
    for (double top = area.top(); top < area.bottom(); top += band)
        painter.fillRect(
            QRectF(area.left(), top, area.width(), std::min(band, area.bottom() - top)),
            Theme::paper());
    QPen dark(Theme::withAlpha(Theme::ink(), 0.05f), 0.6);
    QPen light(QColor::fromRgbF(1, 1, 1, 0.22f), 0.6);
    painter.setRenderHint(QPainter::Antialiasing);
    // A fibre is at most 5 long and 0.6 off its line, plus half its stroke.
    const QRectF reach = area.adjusted(-6, -1, 1, 1);
    for (const Fibre& f : PaperTexture::fibres(size)) {
        if (!reach.contains(f.x, f.y)) continue;
        painter.setPen(f.dark ? dark : light);
        painter.drawLine(QPointF(f.x, f.y), QPointF(f.x + f.length, f.y + f.dy));
    }
}

std::uint64_t PaperTexture::next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    return state_;
}

double PaperTexture::uniform(double lo, double hi) {
    for (;;) {
        const Wide product = Wide{next()} * range;
        if (static_cast<std::uint64_t>(product) < rejectBelow) continue;
        const auto high = static_cast<std::uint64_t>(product >> 64);
        if (high == range - 1) return hi;
        return lo + (hi - lo) * static_cast<double>(high) * 0x1p-53;
    }
}

std::vector<Fibre> PaperTexture::fibres(QSizeF size) {
    if (!drawable(size)) return {};
    const double count = std::floor(size.width() * size.height() / 260);
    std::vector<Fibre> result;
    if (count < 1) return result;
    result.reserve(static_cast<std::size_t>(count));
    PaperTexture texture;
    for (double i = 0; i < count; ++i) {
        Fibre f;
        f.x = texture.uniform(0, size.width());
        f.y = texture.uniform(0, size.height());
        f.length = texture.uniform(1, 5);
        f.dark = (texture.next() & (std::uint64_t{1} << 17)) == 0;
        f.dy = texture.uniform(-0.6, 0.6);
        result.push_back(f);
    }
    return result;
}

void paintPaper(QPainter& painter, const QRectF& rect) {
    if (!drawable(rect.size())) {
        if (rect.isValid()) painter.fillRect(rect, Theme::paper());
        return;
    }
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // A paper this large (the content of a long list) would be a pixmap of hundreds of
    // megabytes, and is never kept.
    const QPixmap* kept = rect.width() * rect.height() * ratio * ratio > cachedPixelsAtMost
                              ? nullptr
                              : keptPaper(rect.size(), ratio);
    if (kept) {
        drawPixmapInBands(painter, rect.topLeft(), *kept);
        return;
    }
    // Only the part being painted is drawn, from the same fibres.
    const QRectF exposed =
        painter.hasClipping() ? painter.clipBoundingRect().intersected(rect) : rect;
    painter.save();
    painter.translate(rect.topLeft());
    drawPaper(painter, rect.size(), exposed.translated(-rect.topLeft()));
    painter.restore();
}

void paintPaperAhead(QSizeF size, qreal ratio) {
    if (!drawable(size) || size.width() * size.height() * ratio * ratio > cachedPixelsAtMost)
        return;
    for (const CachedPaper& kept : paperCache())
        if (kept.size == size && kept.ratio == ratio) return;
    auto promise = std::make_shared<std::promise<QImage>>();
    aheadPaper() = AheadPaper{size, ratio, promise->get_future().share()};
    // As paperPicture makes it: an opaque picture the paper colour, the fibres stroked on it.
    app::Background::pool().start([promise, size, ratio] {
        QImage picture;
        try {
            picture = QImage(QSize(static_cast<int>(std::ceil(size.width() * ratio)),
                                   static_cast<int>(std::ceil(size.height() * ratio))),
                             QImage::Format_RGB32);
            if (!picture.isNull()) {
                picture.setDevicePixelRatio(ratio);
                picture.fill(Theme::paper());
                QPainter painter(&picture);
                drawPaper(painter, size);
            }
        } catch (...) {
            picture = QImage();
        }
        promise->set_value(std::move(picture));
    });
}

void drawPixmapInBands(QPainter& painter, QPointF topLeft, const QPixmap& pixmap) {
    const qreal ratio = pixmap.devicePixelRatio();
    for (int top = 0; top < pixmap.height(); top += rowsOnOneThread)
        painter.drawPixmap(
            QPointF(topLeft.x(), topLeft.y() + top / ratio), pixmap,
            QRectF(0, top, pixmap.width(), std::min(rowsOnOneThread, pixmap.height() - top)));
}

PaperBackground::PaperBackground(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void PaperBackground::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.setClipRegion(event->region());
    paintPaper(painter, rect());
}

Rule::Rule(bool vertical, QColor colour, int thickness, QWidget* parent)
    : QWidget(parent), vertical_(vertical), colour_(colour), thickness_(thickness == 2 ? 2 : 1) {
    if (vertical_)
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    else
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize Rule::sizeHint() const { return vertical_ ? QSize(thickness_, 1) : QSize(1, thickness_); }

void Rule::paint(QPainter& painter, const QRectF& rect, bool vertical, QColor colour,
                 double thickness) {
    const QRectF line =
        vertical ? QRectF(rect.center().x() - thickness / 2, rect.top(), thickness, rect.height())
                 : QRectF(rect.left(), rect.center().y() - thickness / 2, rect.width(), thickness);
    painter.fillRect(line, colour);
}

void Rule::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paint(painter, rect(), vertical_, colour_, thickness_);
}

}  // namespace pathwright::look
