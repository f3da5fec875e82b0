// SPDX-License-Identifier: GPL-3.0-or-later
#include "map/marks/mark_shadow.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <vector>

namespace pathwright::map::marks {
namespace {

using Key = QString;

// Draws soft black shadows by blurring a shape's alpha once and reusing the result. The draw
// method joins shape, size, radius, corner and device ratio into a text key and looks it up in the
// one hash that store hands out; on a miss it paints the shape, blurs it and keeps the image.
// Opacity and offset stay out of the key because they apply only when the image is drawn. Entries
// stay for the life of the process, and the hash has no lock, so use it from one thread.
QHash<Key, QImage>& store() {
    static QHash<Key, QImage> images;
    return images;
}

// Three box blurs of the alpha channel come close to a Gaussian of the given radius.
void blurAlpha(QImage& image, int radius) {
    if (radius <= 0) return;
    const int w = image.width(), h = image.height();
    std::vector<int> line(static_cast<std::size_t>(std::max(w, h)));
    // Half the window's width: radius 8 gives 4, so each pass averages 9 pixels.
    const int box = std::max(1, radius / 2);
    for (int pass = 0; pass < 3; ++pass) {
        for (int horizontal = 0; horizontal < 2; ++horizontal) {
            const int n = horizontal ? w : h, lines = horizontal ? h : w;
            for (int l = 0; l < lines; ++l) {
                auto at = [&](int i) -> uchar& {
                    return horizontal ? image.scanLine(l)[i * 4 + 3] : image.scanLine(i)[l * 4 + 3];
                };
                // The results overwrite the image in place, so the window must read from this
                // copy.
                for (int i = 0; i < n; ++i) line[static_cast<std::size_t>(i)] = at(i);
                int sum = 0;
                for (int i = -box; i <= box; ++i)
                    sum += line[static_cast<std::size_t>(std::clamp(i, 0, n - 1))];
                for (int i = 0; i < n; ++i) {
                    at(i) = static_cast<uchar>(sum / (2 * box + 1));
                    // Slides the window on by one: with box 4 at i = 10 it adds 15 and drops 6.
                    // Indices past an end repeat the edge pixel.
                    sum += line[static_cast<std::size_t>(std::min(i + box + 1, n - 1))];
                    sum -= line[static_cast<std::size_t>(std::max(i - box, 0))];
                }
            }
        }
    }
}

}  // namespace

void MarkShadow::draw(QPainter& painter, Shape shape, QPointF topLeft, QSizeF size, double radius,
                      double opacity, QPointF offset, double corner) {
    const double ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const int pad = static_cast<int>(std::ceil(radius * 2));
    const Key key = QStringLiteral("%1 %2 %3 %4 %5 %6")
                        .arg(int(shape))
                        .arg(size.width())
                        .arg(size.height())
                        .arg(radius)
                        .arg(corner)
                        .arg(ratio);
    // A miss inserts a null image, which the next line takes as the sign to build it.
    QImage& image = store()[key];
    if (image.isNull()) {
        const QSize pixels(static_cast<int>(std::ceil((size.width() + 2 * pad) * ratio)),
                           static_cast<int>(std::ceil((size.height() + 2 * pad) * ratio)));
        // Not premultiplied yet, since blurAlpha changes alpha without touching the colour bytes.
        image = QImage(pixels, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        {
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            p.scale(ratio, ratio);
            p.setPen(Qt::NoPen);
            p.setBrush(Qt::black);
            const QRectF r(pad, pad, size.width(), size.height());
            if (shape == Shape::disc)
                p.drawEllipse(r);
            else
                p.drawRoundedRect(r, corner, corner);
        }
        blurAlpha(image, static_cast<int>(std::lround(radius * ratio)));
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
    }
    painter.save();
    painter.setOpacity(painter.opacity() * opacity);
    // The shape lies pad points inside the image, so the image starts that much further up and
    // left.
    painter.drawImage(topLeft + offset - QPointF(pad, pad), image);
    painter.restore();
}

int MarkShadow::kept() { return static_cast<int>(store().size()); }

}  // namespace pathwright::map::marks
