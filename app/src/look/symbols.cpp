#include "look/symbols.h"

#include <QDir>
#include <QHash>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>
#include <cmath>
#include <memory>
#include <set>

#include "log/app_log.h"

namespace pathwright::look {
namespace {

QString resourcePath(const QString& name) { return QStringLiteral(":/symbols/") + name + ".svg"; }

QSvgRenderer* renderer(const QString& name) {
    static QHash<QString, std::shared_ptr<QSvgRenderer>> renderers;
    auto found = renderers.find(name);
    if (found != renderers.end()) return found->get();
    std::shared_ptr<QSvgRenderer> made;
    if (hasSymbol(name)) made = std::make_shared<QSvgRenderer>(resourcePath(name));
    if (!made || !made->isValid()) {
        made.reset();
        kit::AppLog::note("look: no symbol named " + name.toStdString());
    }
    renderers.insert(name, made);
    return made.get();
}

// Symbols are drawn black and tinted here, so one drawing serves every colour; the tinted
// pixmaps are kept because rows repaint the same few on every hover.
QPixmap tinted(QSvgRenderer& svg, const QString& name, QSize pixels, qreal ratio, QColor colour) {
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
        svg.render(&painter, QRectF(QPointF(0, 0), QSizeF(pixels)));
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(pixmap.rect(), colour);
    }
    pixmap.setDevicePixelRatio(ratio);
    if (cache.size() > 512) cache.clear();
    cache.insert(key, pixmap);
    return pixmap;
}

}  // namespace

QStringList symbolNames() {
    QStringList names;
    for (const QString& file : QDir(QStringLiteral(":/symbols")).entryList(QDir::Files))
        names << file.chopped(4);
    return names;
}

bool hasSymbol(const QString& name) { return QFile::exists(resourcePath(name)); }

void paintSymbol(QPainter& painter, const QString& name, const QRectF& rect, QColor colour) {
    QSvgRenderer* svg = renderer(name);
    if (!svg || rect.isEmpty()) return;
    const double side = std::min(rect.width(), rect.height());
    const QRectF square(rect.center().x() - side / 2, rect.center().y() - side / 2, side, side);
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const int pixels = static_cast<int>(std::ceil(side * ratio));
    painter.drawPixmap(square.topLeft(), tinted(*svg, name, QSize(pixels, pixels), ratio, colour));
}

}  // namespace pathwright::look
