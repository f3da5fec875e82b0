#include "log/log_button.h"

#include <QGraphicsDropShadowEffect>
#include <QPainter>
#include <QPainterPath>

#include "look/link_pointer.h"
#include "look/theme.h"
#include "look/type.h"

namespace pathwright::app {
namespace {

constexpr double captionPixels = 10.5;
constexpr double captionTracking = 1.4;
constexpr int logButtonSide = 12;
constexpr int envelopeWidth = 13;
constexpr int envelopeHeight = 9;
constexpr int envelopeGap = 7;
const QString logButtonCaption = QStringLiteral("PROBLEM? SEND THE LOG");

void paintEnvelope(QPainter& painter, QRectF box, QColor colour) {
    painter.setPen(QPen(colour, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(box, 1.2, 1.2);
    QPainterPath flap;
    flap.moveTo(box.topLeft() + QPointF(0.8, 0.8));
    flap.lineTo(box.center().x(), box.top() + box.height() * 0.6);
    flap.lineTo(box.topRight() + QPointF(-0.8, 0.8));
    painter.drawPath(flap);
}

}  // namespace

LogButton::LogButton(std::function<void()> openLog, QWidget* parent)
    : HoverButton(logButtonCaption, captionPixels, parent) {
    setObjectName(QStringLiteral("logButton"));
    setFont(look::faceFont(look::Face::DinAlternate, captionPixels, captionTracking));
    setToolTip(QStringLiteral("Shows what the app and the GPS did, ready to email to Corwen"));
    look::linkPointer(this);
    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setColor(QColor(0, 0, 0, 89));
    shadow->setBlurRadius(8);
    shadow->setOffset(0, 3);
    setGraphicsEffect(shadow);
    connect(this, &QAbstractButton::clicked, this, [openLog = std::move(openLog)] {
        if (openLog) openLog();
    });
}

QSize LogButton::sizeHint() const {
    // The caption is the button's text in its font, measured once.
    return {logButtonSide + envelopeWidth + envelopeGap + titleWidth() + logButtonSide, height};
}

void LogButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor ground = hovering() ? look::Theme::ink() : look::Theme::paper();
    const QColor figure = hovering() ? look::Theme::paper() : look::Theme::ink();
    painter.fillRect(rect(), ground);
    painter.setPen(QPen(look::Theme::ink(), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    const double top = (height - envelopeHeight) / 2.0;
    paintEnvelope(painter, QRectF(logButtonSide, top, envelopeWidth, envelopeHeight), figure);
    painter.setPen(figure);
    painter.setFont(font());
    painter.drawText(QRect(logButtonSide + envelopeWidth + envelopeGap, 0, width(), height),
                     Qt::AlignLeft | Qt::AlignVCenter, logButtonCaption);
}

}  // namespace pathwright::app
