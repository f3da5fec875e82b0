// SPDX-License-Identifier: GPL-3.0-or-later
#include "look/wrapping_label.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QRawFont>
#include <QStyle>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <QTextLine>
#include <QTextOption>
#include <algorithm>
#include <cmath>

namespace pathwright::look {
namespace {

// A layout settles on a few widths; a handful kept covers them and stays quick to search.
constexpr std::size_t keptHeights = 8;

}  // namespace

WrappingLabel::WrappingLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
}

WrappingLabel::~WrappingLabel() = default;

WrappingLabel::Inputs WrappingLabel::inputs() const {
    return {text(),        font(),        alignment(), margin(), indent(), contentsMargins(),
            minimumSize(), maximumWidth()};
}

bool WrappingLabel::ownSizes() const {
    follow();
    if (!shapeTried_) {
        shapeTried_ = true;
        shape();
    }
    // No text, rich text, selectable text, a frame, a shortcut to a buddy, text of several
    // length variants or in more than one face each change how QLabel measures; those stay
    // QLabel's.
    return shaped_ && !text().isEmpty() && textFormat() == Qt::PlainText && wordWrap() &&
           frameWidth() == 0 && !buddy() &&
           !(textInteractionFlags() & (Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard)) &&
           !text().isRightToLeft() && !text().contains(QChar(0x9c)) &&
           layoutDirection() == Qt::LeftToRight;
}

void WrappingLabel::follow() const {
    Inputs now = inputs();
    if (now == answeredFor_) return;
    answeredFor_ = std::move(now);
    heights_.clear();
    hint_.reset();
    minimumHint_.reset();
    shapeTried_ = false;
    shaped_.reset();
}

void WrappingLabel::shape() const {
    // As QFontMetrics::boundingRect takes the text: line ends are line separators, tabs and
    // carriage returns blanks.
    QString shown = text();
    for (QChar& c : shown) {
        if (c == QLatin1Char('\n'))
            c = QChar::LineSeparator;
        else if (c == QLatin1Char('\r') || c == QLatin1Char('\t'))
            c = QLatin1Char(' ');
    }
    // Lines of its own the text keeps QLabel's sizes, and so does a sign its face lacks: a
    // fallback face in some lines gives them a height of their own.
    if (shown.contains(QChar::LineSeparator)) return;
    const QRawFont face = QRawFont::fromFont(font());
    for (const QChar c : shown)
        if (c.isSurrogate() || !face.supportsCharacter(c)) return;
    // Shaped once, on one line: each width's lines are then worked out from the advances at the
    // break opportunities, as a text layout breaks them.
    QTextLayout layout(shown, font());
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (!line.isValid()) return;
    line.setLineWidth(1e9);
    layout.endLayout();
    Shaped shaped;
    shaped.lineHeight = line.ascent() + line.descent();
    const QFontMetricsF metrics(font());
    // Breaks where the line breaking rules allow one, and after every run of blanks, as the text
    // layout also breaks there (before a full stop that starts a word, say).
    std::vector<int> positions;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Line, shown);
    for (qsizetype at = finder.toNextBoundary(); at > 0; at = finder.toNextBoundary())
        positions.push_back(static_cast<int>(at));
    for (int at = 1; at < shown.size(); ++at)
        if (shown.at(at - 1).isSpace() && !shown.at(at).isSpace()) positions.push_back(at);
    std::sort(positions.begin(), positions.end());
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    for (const int position : positions) {
        int end = position;
        while (end > 0 && shown.at(end - 1).isSpace()) --end;
        // A glyph reaching past its advance at a line's end counts against the line's width.
        const double overhang =
            end > 0 ? std::max(0.0, -metrics.rightBearing(shown.at(end - 1))) : 0;
        shaped.breaks.push_back(
            {position, line.cursorToX(position), line.cursorToX(end), overhang});
    }
    shaped_ = std::move(shaped);
}

QSize WrappingLabel::textSize(int width, int flags) const {
    const double available = std::max(0, width);
    const Shaped& shaped = *shaped_;
    const double leading = QFontMetricsF(font()).leading();
    double height = -leading;
    double widest = 0;
    double left = 0;
    std::size_t at = 0;
    while (at < shaped.breaks.size()) {
        // The furthest break whose line fits; the first word goes in whatever its width.
        std::size_t end = at;
        for (std::size_t next = at; next < shaped.breaks.size(); ++next) {
            const Shaped::Break& b = shaped.breaks[next];
            if (next > at && b.trimmedX - left + b.overhang > available) break;
            end = next;
        }
        // A word wider than the line is broken as the text layout sees fit; that width is its.
        if (shaped.breaks[at].trimmedX - left + shaped.breaks[at].overhang > available)
            return QFontMetrics(font()).boundingRect(0, 0, width, 2000, flags, text()).size();
        height = std::ceil(height + leading);
        height += shaped.lineHeight;
        widest = std::max(widest, shaped.breaks[end].trimmedX - left);
        left = shaped.breaks[end].x;
        at = end + 1;
    }
    return {static_cast<int>(std::ceil(widest)), static_cast<int>(std::ceil(height))};
}

QSize WrappingLabel::sizeForWidth(int width) const {
    if (minimumWidth() > 0) width = std::max(width, minimumWidth());
    const QMargins contents = contentsMargins();
    int hextra = 2 * margin();
    int vextra = hextra;
    const Qt::Alignment align = QStyle::visualAlignment(Qt::LeftToRight, alignment());
    // As QLabel measures: its alignment without the centring, wrapping at words.
    const int flags =
        static_cast<int>(align & ~(Qt::AlignVCenter | Qt::AlignHCenter)) | Qt::TextWordWrap;
    if (indent() > 0) {
        if (align & (Qt::AlignLeft | Qt::AlignRight)) hextra += indent();
        if (align & (Qt::AlignTop | Qt::AlignBottom)) vextra += indent();
    }
    const bool tryWidth = width < 0;
    if (tryWidth)
        width = std::min(QFontMetrics(font()).averageCharWidth() * 80, maximumSize().width());
    width -= hextra + contents.left() + contents.right();
    QSize text = textSize(width, flags);
    // A short text is tried narrower, as QLabel does, so it is not one long line.
    const int lineSpacing = QFontMetrics(font()).lineSpacing();
    if (tryWidth && text.height() < 4 * lineSpacing && text.width() > width / 2)
        text = textSize(width / 2, flags);
    if (tryWidth && text.height() < 2 * lineSpacing && text.width() > width / 4)
        text = textSize(width / 4, flags);
    const QSize size(text.width() + hextra + contents.left() + contents.right(),
                     text.height() + vextra + contents.top() + contents.bottom());
    return size.expandedTo(minimumSize());
}

QSize WrappingLabel::minimumSizeHint() const {
    ensurePolished();
    if (!ownSizes()) return QLabel::minimumSizeHint();
    if (!minimumHint_) {
        hint_ = sizeForWidth(-1);
        QSize smallest(sizeForWidth(0).width(), sizeForWidth(QWIDGETSIZE_MAX).height());
        smallest.setHeight(std::min(smallest.height(), hint_->height()));
        minimumHint_ = smallest;
    }
    return *minimumHint_;
}

QSize WrappingLabel::sizeHint() const {
    if (!ownSizes()) return QLabel::sizeHint();
    minimumSizeHint();
    return hint_ ? *hint_ : QLabel::sizeHint();
}

int WrappingLabel::heightForWidth(int width) const {
    if (!ownSizes()) return QLabel::heightForWidth(width);
    const auto known = std::find_if(heights_.begin(), heights_.end(),
                                    [width](const Height& h) { return h.width == width; });
    if (known != heights_.end()) return known->height;
    const int height = sizeForWidth(width).height();
    if (heights_.size() == keptHeights) heights_.erase(heights_.begin());
    heights_.push_back({width, height});
    return height;
}

}  // namespace pathwright::look
