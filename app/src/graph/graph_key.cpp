// SPDX-License-Identifier: GPL-3.0-or-later
#include "graph/graph_key.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "look/theme.h"
#include "look/type.h"
#include "state/app_model.h"
#include "state/graph/graph.h"

namespace pathwright::app {

namespace {

using look::Face;
using look::Theme;

// Draws the key beside the chart from the band's key lines and the model's graph tracks, which are
// paired by index. One layout pass decides which lines show, where each text stands and how it is
// cut, and painting then walks the resulting pieces in order. The layout is computed afresh at
// each paint from the current height, so nothing is cached that a resize could make stale. The
// band is held here, while the bar colours are read from the model at paint time.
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

// Needs more lines than cutTo, since the subtraction is unsigned. Callers ask only above
// mostLines, so the smallest result is 7 - 5, "and 2 more".
QString moreText(std::size_t lines) {
    return QStringLiteral("and %1 more").arg(qulonglong(lines - cutTo));
}

}  // namespace

GraphKey::GraphKey(AppModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    setObjectName(QStringLiteral("graphKey"));
    setFixedWidth(keyWidth);
    // The bar colours come from the model and not from the band, so a model change needs a repaint
    // even when setBand sees an equal band.
    connect(&model_, &AppModel::editingChanged, this, qOverload<>(&QWidget::update));
}

void GraphKey::setBand(const kit::TrackGraph::Band& band) {
    if (band == band_) return;
    band_ = band;
    update();
}

// The count is bounded by the tracks too, so each line shown has a track to take its colour from.
// With enough tracks, 6 key lines show all 6, while 7 show 5 and leave the next row to the "more"
// line.
std::size_t GraphKey::shownCount() const {
    const std::size_t pairs = std::min(band_.key.size(), model_.graph().state().graphTracks.size());
    return band_.key.size() <= mostLines ? pairs : std::min(pairs, cutTo);
}

QStringList GraphKey::shownLines() const {
    QStringList lines;
    for (std::size_t i = 0; i < shownCount(); ++i)
        lines << QString::fromStdString(band_.key[i].name + " " + band_.key[i].text);
    if (band_.key.size() > mostLines) lines << moreText(band_.key.size());
    return lines;
}

std::vector<GraphKey::Drawn> GraphKey::laidOut() const {
    std::vector<Drawn> out;
    const double lineHeight = std::ceil(QFontMetricsF(nameFont()).height());
    const double right = keyWidth - keySide;
    // Names start after the 14 point bar and a gap: 14 + 14 + 7 = 35. They may run to 250 - 14 =
    // 236.
    const double indent = keySide + 14 + lineGap;
    const QFontMetricsF names(nameFont()), texts(textFont());
    const std::size_t count = shownCount();
    // Rows when every text that does not fit beside its name goes under it.
    std::size_t rows = count + (band_.key.size() > mostLines ? 1 : 0);
    for (std::size_t i = 0; i < count; ++i) {
        const auto& line = band_.key[i];
        const double both = names.horizontalAdvance(QString::fromStdString(line.name)) + lineGap +
                            texts.horizontalAdvance(QString::fromStdString(line.text));
        if (!line.text.empty() && indent + both > right) ++rows;
    }
    // Wrapping is decided once for the whole key, so either every text that does not fit goes
    // under its name or none does. The last row needs no gap below it, hence the subtraction: 4
    // rows of height 15 need 12 + 4 * 22 - 7 = 93.
    const bool wrap = keyTop + double(rows) * (lineHeight + lineGap) - lineGap <= height();
    double y = keyTop;
    for (std::size_t i = 0; i < count; ++i) {
        const auto& line = band_.key[i];
        double x = indent;
        const QString name = names.elidedText(QString::fromStdString(line.name), Qt::ElideRight,
                                              std::max(0.0, right - x));
        const double nameWidth = names.horizontalAdvance(name);
        out.push_back({QRectF(x, y, nameWidth, lineHeight), name, Drawn::Kind::name});
        x += nameWidth + lineGap;
        const QString text = QString::fromStdString(line.text);
        if (!text.isEmpty()) {
            if (wrap && x + texts.horizontalAdvance(text) > right) {
                y += lineHeight + lineGap;
                x = indent;
            }
            // Without wrapping, a long name can use up the whole row, and then the text is left
            // out instead of being cut to a negative width.
            if (x < right) {
                const QString shown = texts.elidedText(text, Qt::ElideRight, right - x);
                out.push_back({QRectF(x, y, texts.horizontalAdvance(shown), lineHeight), shown,
                               Drawn::Kind::text});
            }
        }
        y += lineHeight + lineGap;
    }
    if (band_.key.size() > mostLines) {
        const QString more = moreText(band_.key.size());
        out.push_back(
            {QRectF(keySide, y, QFontMetricsF(moreFont()).horizontalAdvance(more), lineHeight),
             more, Drawn::Kind::more});
    }
    return out;
}

void GraphKey::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setClipRect(rect());
    const auto& tracks = model_.graph().state().graphTracks;
    const double lineHeight = std::ceil(QFontMetricsF(nameFont()).height());
    std::size_t track = 0;
    for (const Drawn& piece : laidOut()) {
        // The box is widened to the right margin because drawText clips to its rectangle, and a
        // measured width that rounds short would cut the last letter.
        const QRectF box(piece.box.left(), piece.box.top(), keyWidth - keySide - piece.box.left(),
                         piece.box.height());
        switch (piece.kind) {
            case Drawn::Kind::name:
                if (track < tracks.size())
                    painter.fillRect(QRectF(keySide, piece.box.top() + (lineHeight - 3) / 2, 14, 3),
                                     Theme::routeColor(tracks[track].colorIndex));
                // Advances on names only: laidOut gives exactly one name for each line, so the
                // n-th name meets the n-th track whether or not texts lie between.
                ++track;
                painter.setFont(nameFont());
                painter.setPen(Theme::ink());
                break;
            case Drawn::Kind::text:
                painter.setFont(textFont());
                painter.setPen(Theme::inkSoft());
                break;
            case Drawn::Kind::more:
                painter.setFont(moreFont());
                painter.setPen(Theme::inkSoft());
                break;
        }
        painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, piece.text);
    }
}

}  // namespace pathwright::app
