// SPDX-License-Identifier: GPL-3.0-or-later
#include "look/controls.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "look/dimming.h"
#include "look/paper.h"
#include "look/theme.h"
#include "look/type.h"

namespace pathwright::look {
namespace {

// Sizes and paints the look's small controls: text buttons, a tick box and a wrapping note. The
// text buttons share HoverButton, which tracks the pointer, picks the colour for the state and
// keeps the title's measured width; each subclass builds its size hint from that width and draws
// itself from scratch in paintEvent(). The buttons and the tick box ask inheritedOpacity() at each
// paint, so they fade with a dimmed widget above them. State changes only call update(), and the
// painting reads the state afterwards.
constexpr double inkTitlePixels = 10.5;
constexpr double plainTitlePixels = 10;
constexpr double buttonTracking = 1.4;
constexpr int inkPadding = 10;
constexpr int inkHeight = 22;

constexpr double outlinePixels = 9.5;
constexpr double outlineTracking = 1.1;
constexpr int outlineMargin = 8;
constexpr int outlineMinWidth = 22;
constexpr int outlineHeight = 21;

constexpr double quietPixels = 12;
constexpr int quietSide = 14;
constexpr int quietTopBottom = 12;

// Rounded up, so a title 41.2 wide gets 42 and its last letter is not cut.
int textWidth(const QFont& font, const QString& text) {
    return static_cast<int>(std::ceil(QFontMetricsF(font).horizontalAdvance(text)));
}

QFont quietFont() { return faceFont(Face::Regular, quietPixels); }

// Both heightForWidth() and paintEvent() use these flags; if they differed, the text would wrap
// otherwise than it was measured.
constexpr int quietFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;

// Rows make one button each, so the two title faces are made once.
const QFont& titleFace(double pixels) {
    // Built at the first call rather than at program start, since fonts need the application
    // object.
    static const QFont ink = faceFont(Face::DinAlternate, inkTitlePixels, buttonTracking);
    static const QFont plain = faceFont(Face::DinAlternate, plainTitlePixels, buttonTracking);
    // The exact comparison holds because callers pass the constants themselves. Any other size
    // gets the plain face, so OutlineButton sets its own font afterwards.
    return pixels == inkTitlePixels ? ink : plain;
}

}  // namespace

HoverButton::HoverButton(const QString& title, double titlePixels, QWidget* parent)
    : QAbstractButton(parent) {
    setText(title);
    setFont(titleFace(titlePixels));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // A click leaves the keyboard focus where it was.
    setFocusPolicy(Qt::NoFocus);
}

void HoverButton::enterEvent(QEnterEvent* event) {
    hovering_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void HoverButton::leaveEvent(QEvent* event) {
    hovering_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

QColor HoverButton::stateColour(QColor normal, QColor hovered) const {
    // Disabled, a button fades to faint ink rather than taking the desktop's grey.
    if (!isEnabled()) return Theme::inkFaint();
    return hovering_ ? hovered : normal;
}

// The cache is mutable so that the const size hints can fill it. The font is compared as well as
// the text, so a setFont() after construction is measured anew.
int HoverButton::titleWidth() const {
    // A list asks every row's button for its size; the title is measured once per text.
    if (measuredTitle_ != text() || measuredFont_ != font()) {
        measuredTitle_ = text();
        measuredFont_ = font();
        measuredWidth_ = textWidth(font(), text());
    }
    return measuredWidth_;
}

InkButton::InkButton(const QString& title, QWidget* parent)
    : HoverButton(title, inkTitlePixels, parent) {}

QSize InkButton::sizeHint() const { return {titleWidth() + 2 * inkPadding, inkHeight}; }

void InkButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setOpacity(inheritedOpacity(this));
    painter.fillRect(rect(), stateColour(Theme::ink(), Theme::signal()));
    painter.setPen(Theme::paper());
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter, text());
}

OutlineButton::OutlineButton(const QString& title, QWidget* parent)
    : HoverButton(title, outlinePixels, parent) {
    setFont(titleFont());
}

const QFont& OutlineButton::titleFont() {
    static const QFont font = faceFont(Face::DinAlternate, outlinePixels, outlineTracking);
    return font;
}

// Works without a widget, for callers that paint a face themselves. A title 50 wide gives 66 × 21;
// one 4 wide would give 20 and is raised to 22.
QSize OutlineButton::faceSize(const QString& title) {
    return {std::max(outlineMinWidth, textWidth(titleFont(), title) + 2 * outlineMargin),
            outlineHeight};
}

// The same sum as faceSize(), but from the cached width; change both together, or painted faces
// and real buttons differ in size.
QSize OutlineButton::sizeHint() const {
    return {std::max(outlineMinWidth, titleWidth() + 2 * outlineMargin), outlineHeight};
}

void OutlineButton::paintFace(QPainter& painter, const QRect& rect, const QString& title,
                              const QFont& font, bool filled) {
    if (filled) painter.fillRect(rect, Theme::ink());
    // The border lies inside the edge, so a row of buttons keeps its width.
    painter.setPen(QPen(Theme::ink(), 1));
    painter.setBrush(Qt::NoBrush);
    // A pen 1 wide straddles its path, so the half-pixel inset keeps it on whole pixels: in a rect
    // 60 wide the path runs from 0.5 to 59.5 and the line covers 0 to 60.
    painter.drawRect(QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5));
    painter.setPen(filled ? Theme::paper() : Theme::ink());
    painter.setFont(font);
    painter.drawText(rect, Qt::AlignCenter, title);
}

void OutlineButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setOpacity(inheritedOpacity(this));
    paintFace(painter, rect(), text(), font(), hovering());
}

PlainLabelButton::PlainLabelButton(const QString& title, QWidget* parent)
    : HoverButton(title, plainTitlePixels, parent) {}

QSize PlainLabelButton::sizeHint() const {
    return {titleWidth(), static_cast<int>(std::ceil(QFontMetricsF(font()).height()))};
}

void PlainLabelButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setOpacity(inheritedOpacity(this));
    painter.setPen(stateColour(Theme::inkSoft(), Theme::signal()));
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter, text());
}

CheckSquare::CheckSquare(bool isOn, QWidget* parent) : QAbstractButton(parent), isOn_(isOn) {
    // Called from the constructor, sizeHint() is this class's own: 15 + 2 × 6 = 27 each way.
    setFixedSize(sizeHint());
    setFocusPolicy(Qt::NoFocus);
}

void CheckSquare::setIsOn(bool on) {
    if (on == isOn_) return;
    isOn_ = on;
    update();
}

void CheckSquare::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setOpacity(inheritedOpacity(this));
    painter.setRenderHint(QPainter::Antialiasing);
    paintBox(painter, boxRect(), isOn_);
}

void CheckSquare::paintBox(QPainter& painter, const QRectF& square, bool on) {
    if (on) painter.fillRect(square, Theme::ink());
    constexpr double border = 1.6;
    painter.setPen(QPen(Theme::ink(), border));
    painter.setBrush(Qt::NoBrush);
    // Half the border, 0.8, is taken off each side so that its outer edge meets the square's.
    painter.drawRect(square.adjusted(border / 2, border / 2, -border / 2, -border / 2));
    if (!on) return;
    QPainterPath tick;
    // The tick's points are fixed offsets for a 15 × 15 square and do not scale with it.
    tick.moveTo(square.topLeft() + QPointF(3.2, 7.6));
    tick.lineTo(square.topLeft() + QPointF(6.2, 10.6));
    tick.lineTo(square.topLeft() + QPointF(11.4, 4.0));
    painter.setPen(QPen(Theme::paper(), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(tick);
}

QLabel* plainLabel(const QString& text, const QFont& font, QColor colour, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

void setShown(QWidget* widget, bool shown) {
    // isHidden() tells whether the widget itself is hidden, not whether it is on screen, so a
    // child waiting for its parent to show returns here.
    if (shown && !widget->isHidden()) return;
    widget->setVisible(shown);
}

QuietLine::QuietLine(const QString& text, QWidget* parent) : QWidget(parent), text_(text) {
    setFont(quietFont());
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void QuietLine::setText(const QString& text) {
    text_ = text;
    // New text may wrap to another number of lines, so the layout has to ask for the height again.
    updateGeometry();
    update();
}

int QuietLine::heightForWidth(int width) const {
    // Kept at 1 or more, as a width below the two side margins would leave a negative one.
    const int textWidthAvailable = std::max(1, width - 2 * quietSide);
    const QRect bounds = QFontMetrics(font()).boundingRect(QRect(0, 0, textWidthAvailable, 100000),
                                                           quietFlags, text_);
    // The last 1 is the hairline's row: text 15 high gives 15 + 24 + 1 = 40.
    return bounds.height() + 2 * quietTopBottom + 1;
}

QSize QuietLine::sizeHint() const {
    const int width = textWidth(font(), text_) + 2 * quietSide;
    return {width, heightForWidth(width)};
}

QSize QuietLine::minimumSizeHint() const { return {2 * quietSide, heightForWidth(2 * quietSide)}; }

void QuietLine::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(Theme::inkSoft());
    // The same margins as in heightForWidth(), with the bottom row left free for the hairline.
    painter.drawText(rect().adjusted(quietSide, quietTopBottom, -quietSide, -quietTopBottom - 1),
                     quietFlags, text_);
    Rule::paint(painter, QRectF(0, height() - 1, width(), 1), false, Theme::rule());
}

}  // namespace pathwright::look
