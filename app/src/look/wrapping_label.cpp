#include "look/wrapping_label.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QStyle>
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
    // No text, rich text, selectable text, a frame, a shortcut to a buddy or text of several
    // length variants each change how QLabel measures; those stay QLabel's.
    return !text().isEmpty() && textFormat() == Qt::PlainText && wordWrap() && frameWidth() == 0 &&
           !buddy() &&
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
    layout_.reset();
}

QSize WrappingLabel::textSize(int width) const {
    // As QFontMetrics::boundingRect lays the text out: line ends are line separators, tabs and
    // carriage returns blanks, lines on whole pixels a leading apart.
    const QFontMetricsF metrics(font());
    if (!layout_) {
        QString shown = text();
        for (QChar& c : shown) {
            if (c == QLatin1Char('\n'))
                c = QChar::LineSeparator;
            else if (c == QLatin1Char('\r') || c == QLatin1Char('\t'))
                c = QLatin1Char(' ');
        }
        layout_ = std::make_unique<QTextLayout>(shown, font());
        layout_->setCacheEnabled(true);
        QTextOption option;
        option.setTextDirection(Qt::LeftToRight);
        option.setAlignment(alignment() & Qt::AlignJustify ? Qt::AlignJustify : Qt::AlignLeft);
        layout_->setTextOption(option);
    }
    const double leading = metrics.leading();
    double height = -leading;
    double widest = 0;
    // Laid out again at each width; the shaping is kept from the first time.
    layout_->beginLayout();
    for (QTextLine line = layout_->createLine(); line.isValid(); line = layout_->createLine()) {
        line.setLineWidth(std::max(0, width));
        height = std::ceil(height + leading);
        line.setPosition(QPointF(0, height));
        height += line.ascent() + line.descent();
        widest = std::max(widest, line.naturalTextWidth());
    }
    layout_->endLayout();
    return {static_cast<int>(std::ceil(widest)), static_cast<int>(std::ceil(height))};
}

QSize WrappingLabel::sizeForWidth(int width) const {
    if (minimumWidth() > 0) width = std::max(width, minimumWidth());
    const QMargins contents = contentsMargins();
    int hextra = 2 * margin();
    int vextra = hextra;
    const Qt::Alignment align = QStyle::visualAlignment(Qt::LeftToRight, alignment());
    if (indent() > 0) {
        if (align & (Qt::AlignLeft | Qt::AlignRight)) hextra += indent();
        if (align & (Qt::AlignTop | Qt::AlignBottom)) vextra += indent();
    }
    const bool tryWidth = width < 0;
    if (tryWidth)
        width = std::min(QFontMetrics(font()).averageCharWidth() * 80, maximumSize().width());
    width -= hextra + contents.left() + contents.right();
    QSize text = textSize(width);
    // A short text is tried narrower, as QLabel does, so it is not one long line.
    const int lineSpacing = QFontMetrics(font()).lineSpacing();
    if (tryWidth && text.height() < 4 * lineSpacing && text.width() > width / 2)
        text = textSize(width / 2);
    if (tryWidth && text.height() < 2 * lineSpacing && text.width() > width / 4)
        text = textSize(width / 4);
    const QSize size(text.width() + hextra + contents.left() + contents.right(),
                     text.height() + vextra + contents.top() + contents.bottom());
    return size.expandedTo(minimumSize());
}

QSize WrappingLabel::minimumSizeHint() const {
    if (!ownSizes()) return QLabel::minimumSizeHint();
    ensurePolished();
    follow();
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
    return *hint_;
}

int WrappingLabel::heightForWidth(int width) const {
    if (!ownSizes()) return QLabel::heightForWidth(width);
    follow();
    const auto known = std::find_if(heights_.begin(), heights_.end(),
                                    [width](const Height& h) { return h.width == width; });
    if (known != heights_.end()) return known->height;
    const int height = sizeForWidth(width).height();
    if (heights_.size() == keptHeights) heights_.erase(heights_.begin());
    heights_.push_back({width, height});
    return height;
}

}  // namespace pathwright::look
