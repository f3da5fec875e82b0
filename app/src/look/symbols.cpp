// SPDX-License-Identifier: GPL-3.0-or-later
#include "look/symbols.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QPainter>
#include <QPixmap>
#include <cmath>
#include <memory>

#include "log/app_log.h"
#include "look/symbol_drawing.h"

namespace pathwright::look {
namespace {

// Finds a symbol's SVG in the resources, reads it once into a drawing and paints it as a pixmap in
// the asked colour. paintSymbol takes the parsed drawing from one cache and the tinted pixmap from
// another. Both caches are static hashes without a lock, so painting belongs on the GUI thread.
QString resourcePath(const QString& name) { return QStringLiteral(":/symbols/") + name + ".svg"; }

const SymbolDrawing* drawing(const QString& name) {
    static QHash<QString, std::shared_ptr<SymbolDrawing>> drawings;
    auto found = drawings.find(name);
    if (found != drawings.end()) return found->get();
    std::shared_ptr<SymbolDrawing> made;
    QFile file(resourcePath(name));
    if (!file.open(QIODevice::ReadOnly)) {
        kit::AppLog::note("look: no symbol named " + name.toStdString());
    } else {
        QString why;
        if (auto read = SymbolDrawing::read(file.readAll(), &why))
            made = std::make_shared<SymbolDrawing>(std::move(*read));
        else
            kit::AppLog::error("look: the symbol " + name.toStdString() +
                               " is not drawn: " + why.toStdString());
    }
    // A failed read is stored too, as null, so a bad name is logged once and not tried again.
    // Entries are never removed, which keeps the returned pointer valid.
    drawings.insert(name, made);
    return made.get();
}

// Symbols are drawn black and tinted here, so one drawing serves every colour; the tinted
// pixmaps are kept because rows repaint the same few on every hover.
QPixmap tinted(const SymbolDrawing& symbol, const QString& name, QSize pixels, qreal ratio,
               QColor colour) {
    static QHash<QString, QPixmap> cache;
    const QString key = QStringLiteral("%1/%2x%3/%4/%5")
                            .arg(name)
                            .arg(pixels.width())
                            .arg(pixels.height())
                            .arg(ratio)
                            .arg(colour.rgba());
    if (auto found = cache.constFind(key); found != cache.constEnd()) return *found;
    QPixmap pixmap(pixels);
    pixmap.fill(Qt::transparent);
    {
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        symbol.draw(painter, QRectF(QPointF(0, 0), QSizeF(pixels)));
        // SourceIn keeps the drawn coverage and swaps in the colour: an edge pixel half covered,
        // tinted at alpha 0.6, ends at 0.3.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(pixmap.rect(), colour);
    }
    // Set only after painting, since a painter would scale by the ratio and the drawing above is
    // laid out in device pixels.
    pixmap.setDevicePixelRatio(ratio);
    if (cache.size() > 512) cache.clear();
    cache.insert(key, pixmap);
    return pixmap;
}

}  // namespace

QStringList symbolNames() {
    QStringList names;
    // Drops the four characters of ".svg", so chevron.up.svg is listed as chevron.up.
    for (const QString& file : QDir(QStringLiteral(":/symbols")).entryList(QDir::Files))
        names << file.chopped(4);
    return names;
}

// Tests only that the file is there; one that cannot be read as a drawing still paints nothing.
bool hasSymbol(const QString& name) { return QFile::exists(resourcePath(name)); }

void paintSymbol(QPainter& painter, const QString& name, const QRectF& rect, QColor colour) {
    const SymbolDrawing* symbol = drawing(name);
    if (!symbol || rect.isEmpty()) return;
    const double side = std::min(rect.width(), rect.height());
    const QRectF square(rect.center().x() - side / 2, rect.center().y() - side / 2, side, side);
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // Rounded up to whole device pixels: a side of 15 at ratio 1.25 is 18.75, so 19 pixels, drawn
    // 15.2 wide.
    const int pixels = static_cast<int>(std::ceil(side * ratio));
    painter.drawPixmap(square.topLeft(),
                       tinted(*symbol, name, QSize(pixels, pixels), ratio, colour));
}

}  // namespace pathwright::look
