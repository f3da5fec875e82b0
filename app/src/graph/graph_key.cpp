// SPDX-License-Identifier: GPL-3.0-or-later
#include "graph/graph_key.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "look/theme.h"
#include "look/type.h"
#include "state/app_model.h"

namespace pathwright::app {

namespace {

using look::Face;
using look::Theme;

constexpr std::size_t mostLines = 6;
constexpr std::size_t cutTo = 5;
constexpr double keySide = 14;
constexpr double keyTop = 12;
constexpr double lineGap = 7;

const QFont& nameFont() {
    static const QFont font = look::faceFont(Face::Medium, 11.5);
    return font;
}
const QFont& textFont() {
    static const QFont font = look::faceFont(Face::Regular, 11.5);
    return font;
}
const QFont& moreFont() {
    static const QFont font = look::faceFont(Face::Regular, 11);
    return font;
}

QString moreText(std::size_t lines) {
    return QStringLiteral("and %1 more").arg(qulonglong(lines - cutTo));
}

}  // namespace

GraphKey::GraphKey(AppModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    setObjectName(QStringLiteral("graphKey"));
    setFixedWidth(keyWidth);
    connect(&model_, &AppModel::editingChanged, this, qOverload<>(&QWidget::update));
}

void GraphKey::setBand(const kit::TrackGraph::Band& band) {
    if (band == band_) return;
    band_ = band;
    update();
}

std::size_t GraphKey::shownCount() const {
    const std::size_t pairs = std::min(band_.key.size(), model_.editing().graphTracks.size());
    return band_.key.size() <= mostLines ? pairs : std::min(pairs, cutTo);
}

QStringList GraphKey::shownLines() const {
    QStringList lines;
    for (std::size_t i = 0; i < shownCount(); ++i)
        lines << QString::fromStdString(band_.key[i].name + " " + band_.key[i].text);
    if (band_.key.size() > mostLines) lines << moreText(band_.key.size());
    return lines;
}

void GraphKey::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setClipRect(rect());
    const auto& tracks = model_.editing().graphTracks;
    const double lineHeight = std::ceil(QFontMetricsF(nameFont()).height());
    double y = keyTop;
    const double right = keyWidth - keySide;
    for (std::size_t i = 0; i < shownCount(); ++i) {
        const auto& line = band_.key[i];
        painter.fillRect(QRectF(keySide, y + (lineHeight - 3) / 2, 14, 3), tracks[i].color);
        double x = keySide + 14 + lineGap;
        const QString name = QString::fromStdString(line.name);
        const QFontMetricsF names(nameFont());
        const QString shownName = names.elidedText(name, Qt::ElideRight, std::max(0.0, right - x));
        painter.setFont(nameFont());
        painter.setPen(Theme::ink());
        painter.drawText(QRectF(x, y, right - x, lineHeight), Qt::AlignLeft | Qt::AlignVCenter,
                         shownName);
        x += names.horizontalAdvance(shownName) + lineGap;
        if (x < right) {
            const QFontMetricsF texts(textFont());
            painter.setFont(textFont());
            painter.setPen(Theme::inkSoft());
            painter.drawText(
                QRectF(x, y, right - x, lineHeight), Qt::AlignLeft | Qt::AlignVCenter,
                texts.elidedText(QString::fromStdString(line.text), Qt::ElideRight, right - x));
        }
        y += lineHeight + lineGap;
    }
    if (band_.key.size() > mostLines) {
        painter.setFont(moreFont());
        painter.setPen(Theme::inkSoft());
        painter.drawText(QRectF(keySide, y, right - keySide, lineHeight),
                         Qt::AlignLeft | Qt::AlignVCenter, moreText(band_.key.size()));
    }
}

}  // namespace pathwright::app
