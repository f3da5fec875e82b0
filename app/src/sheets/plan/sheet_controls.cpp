// SPDX-License-Identifier: GPL-3.0-or-later
#include "sheets/plan/sheet_controls.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <cmath>

#include "look/controls.h"
#include "look/paper.h"
#include "look/theme.h"
#include "look/type.h"

namespace pathwright::app {

using look::Face;
using look::Theme;

namespace {

/// One half of FastestOrShortest: its whole rectangle takes the click.
class WayHalf : public QAbstractButton {
  public:
    WayHalf(const QString& title, QWidget* parent) : QAbstractButton(parent) {
        setText(title);
        setFont(look::faceFont(Face::DinAlternate, 10, 1.3));
        setFocusPolicy(Qt::NoFocus);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    // Set from FastestOrShortest::setShorter(), not by the click itself. `chosen_` is a plain
    // member apart from Qt's checked state, so the repaint has to be asked for.
    void setChosen(bool on) {
        chosen_ = on;
        update();
    }
    bool chosen() const { return chosen_; }
    QSize sizeHint() const override {
        // The text's width rounded up, plus 9 on each side: 61.3 becomes 62, then 80. With the
        // frame's margin of 1 above and below, the height of 24 makes a row of 26.
        return {static_cast<int>(std::ceil(QFontMetricsF(font()).horizontalAdvance(text()))) + 18,
                24};
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        if (chosen_) painter.fillRect(rect(), Theme::ink());
        // The chosen half is reversed, paper on ink; the other paints no ground, so what lies
        // behind it shows through.
        painter.setPen(chosen_ ? Theme::paper() : Theme::ink());
        painter.setFont(font());
        painter.drawText(rect(), Qt::AlignCenter, text());
    }

  private:
    bool chosen_ = false;
};

}  // namespace

SheetField::SheetField(const QString& prompt, QWidget* parent) : QLineEdit(parent) {
    setPlaceholderText(prompt);
    setFrame(false);
    setFont(look::faceFont(Face::Regular, 14));
    setFixedHeight(30);
    // Keeps the text clear of the border that paintEvent() draws at the very edge.
    setTextMargins(9, 0, 9, 0);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Text, Theme::ink());
    // The line edit fills its ground with this colour after our own painting; an opaque one would
    // cover the pale ground and the border.
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::PlaceholderText, Theme::inkFaint());
    setPalette(palette);
}

void SheetField::paintEvent(QPaintEvent* event) {
    {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(255, 255, 255, 140));
        painter.setPen(QPen(Theme::withAlpha(Theme::ink(), 0.45f), 1));
        painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }
    // Comes last so that text, cursor and selection lie over the ground and border. The base class
    // opens its own painter on this widget, and a widget takes one at a time, so the block above
    // must have ended ours.
    QLineEdit::paintEvent(event);
}

SheetStepper::SheetStepper(const QString& value, QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    down_ = new look::OutlineButton(QStringLiteral("\u2212"), this);
    down_->setObjectName(QStringLiteral("down"));
    value_ = new QLabel(value, this);
    value_->setTextFormat(Qt::PlainText);
    value_->setFont(look::faceFont(Face::DinCondensed, 20));
    value_->setAlignment(Qt::AlignCenter);
    // Holds the two buttons still while the value changes length, as long as the text fits in 62.
    value_->setMinimumWidth(62);
    value_->setContentsMargins(0, 4, 0, 0);
    QPalette palette = value_->palette();
    palette.setColor(QPalette::WindowText, Theme::ink());
    value_->setPalette(palette);
    up_ = new look::OutlineButton(QStringLiteral("+"), this);
    up_->setObjectName(QStringLiteral("up"));
    row->addWidget(down_, 0, Qt::AlignVCenter);
    row->addWidget(value_, 0, Qt::AlignVCenter);
    row->addWidget(up_, 0, Qt::AlignVCenter);
    setFixedHeight(30);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The clicks are only passed on. The shown value stays as it is until the owner works out a
    // new one and calls setValue(), so a step refused at a bound needs no undoing here.
    connect(down_, &QAbstractButton::clicked, this, &SheetStepper::down);
    connect(up_, &QAbstractButton::clicked, this, &SheetStepper::up);
}

void SheetStepper::setValue(const QString& value) { value_->setText(value); }
QString SheetStepper::value() const { return value_->text(); }

FastestOrShortest::FastestOrShortest(bool shorter, QWidget* parent)
    : QWidget(parent), shorter_(shorter) {
    auto* row = new QHBoxLayout(this);
    // The halves stand inside the frame, which they would otherwise paint over.
    row->setContentsMargins(1, 1, 1, 1);
    row->setSpacing(0);
    auto* fastest = new WayHalf(QStringLiteral("FASTEST"), this);
    fastest->setObjectName(QStringLiteral("fastest"));
    auto* shortest = new WayHalf(QStringLiteral("SHORTEST"), this);
    shortest->setObjectName(QStringLiteral("shortest"));
    // Kept as QAbstractButton because WayHalf is known only inside this .cpp. The casts in
    // setShorter() rely on these two pointers being WayHalf objects.
    fastest_ = fastest;
    shortest_ = shortest;
    row->addWidget(fastest);
    row->addWidget(new look::Rule(true, Theme::ink(), 1, this));
    row->addWidget(shortest);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // A click reports the wish and changes neither half; the owner answers with setShorter(). That
    // way the row shows what was stored and not merely what was clicked.
    connect(fastest, &QAbstractButton::clicked, this, [this] { emit choose(false); });
    connect(shortest, &QAbstractButton::clicked, this, [this] { emit choose(true); });
    // Needs `fastest_` and `shortest_`, so it runs after both are set; until then neither half is
    // marked.
    setShorter(shorter);
}

// Marks exactly one half and emits nothing, so an owner can call it from its own refresh without
// setting off another choice.
void FastestOrShortest::setShorter(bool shorter) {
    shorter_ = shorter;
    static_cast<WayHalf*>(fastest_)->setChosen(!shorter);
    static_cast<WayHalf*>(shortest_)->setChosen(shorter);
}

void FastestOrShortest::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(QPen(Theme::ink(), 1));
    // Falls in the margin of 1 that the layout leaves free around the halves.
    painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}

}  // namespace pathwright::app
