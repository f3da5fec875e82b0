// SPDX-License-Identifier: GPL-3.0-or-later
#include "panels/roadbook/file_mode_help.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <algorithm>

#include "look/paper.h"
#include "look/theme.h"
#include "look/type.h"
#include "panels/roadbook/roadbook_texts.h"
#include "panels/roadbook/text_line.h"

namespace pathwright::app::roadbook {
namespace {

using look::Face;
using look::Theme;

QLabel* paragraph(const QString& html, QWidget* parent) {
    auto* label = new QLabel(html, parent);
    label->setTextFormat(Qt::RichText);
    label->setWordWrap(true);
    label->setFont(look::faceFont(Face::Regular, 11.5));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Theme::ink());
    label->setPalette(palette);
    label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    return label;
}

QString escaped(const QString& text) { return text.toHtmlEscaped(); }

}  // namespace

WatchFileModeDrawing::WatchFileModeDrawing(QWidget* parent) : QWidget(parent) {
    // The label hangs 4 right of and 2 below the 104 × 150 drawing.
    setFixedSize(104 + 4, 150 + 2);
    setAccessibleName(QStringLiteral(
        "The watch's file-mode screen: a green ring, the battery, and a triangle at the bottom"));
}

double WatchFileModeDrawing::unit(QSizeF size) {
    return std::min(0.33 * size.height(), 0.44 * size.width());
}

void WatchFileModeDrawing::draw(QPainter& painter, QSizeF size) {
    painter.setRenderHint(QPainter::Antialiasing);
    const double w = size.width();
    const double h = size.height();
    const double cx = 0.46 * w;
    const double cy = 0.5 * h;
    const double s = unit(size);
    const QColor body = QColor::fromRgbF(0.13f, 0.12f, 0.10f);
    auto circle = [&](double diameter) {
        return QRectF(cx - diameter / 2, cy - diameter / 2, diameter, diameter);
    };
    QPainterPath strap;
    strap.addRoundedRect(QRectF(cx - 0.62 * s, 0, 1.24 * s, h), 0.3 * s, 0.3 * s);
    painter.fillPath(strap, Theme::withAlpha(body, 0.85f));
    painter.setPen(Qt::NoPen);
    painter.setBrush(body);
    painter.drawEllipse(circle(2.24 * s));
    painter.setBrush(Qt::black);
    painter.drawEllipse(circle(2 * s));
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor::fromRgbF(0.25f, 0.85f, 0.35f), std::max(0.07 * s, 2.0)));
    painter.drawEllipse(circle(1.72 * s));

    const QRectF battery(cx - 0.16 * s, cy - 0.62 * s, 0.32 * s, 0.17 * s);
    QPainterPath batteryPath;
    batteryPath.addRoundedRect(battery, 1.5, 1.5);
    painter.strokePath(batteryPath, QPen(Qt::white, 1.2));
    painter.fillRect(QRectF(battery.right(), battery.center().y() - 0.04 * s, 0.04 * s, 0.08 * s),
                     Qt::white);

    painter.setPen(Qt::white);
    QFont big = look::faceFont(Face::DemiBold, 0.34 * s);
    painter.setFont(big);
    painter.drawText(QRectF(cx - 2 * s, cy - 0.12 * s - s, 4 * s, 2 * s), Qt::AlignCenter,
                     QStringLiteral("100%"));
    painter.setFont(look::faceFont(Face::Regular, 0.17 * s));
    painter.drawText(QRectF(cx - 2 * s, cy + 0.2 * s - s, 4 * s, 2 * s), Qt::AlignCenter,
                     QStringLiteral("11:41"));

    const double y0 = cy + 0.46 * s;
    QPainterPath triangle(QPointF(cx, y0));
    triangle.lineTo(cx - 0.11 * s, y0 + 0.17 * s);
    triangle.lineTo(cx + 0.11 * s, y0 + 0.17 * s);
    triangle.closeSubpath();
    painter.fillPath(triangle, Qt::white);
    painter.fillRect(QRectF(cx - 0.11 * s, y0 + 0.21 * s, 0.22 * s, 0.04 * s), Qt::white);

    const QColor clipColour = QColor::fromRgbF(0.91f, 0.31f, 0.10f);
    const QRectF clip(cx - 0.2 * s, cy + 0.40 * s, 0.4 * s, 0.38 * s);
    painter.setPen(QPen(clipColour, 2));
    painter.drawEllipse(clip);
    painter.drawLine(QPointF(clip.right(), clip.bottom() - 2), QPointF(w - 2, h - 8));
}

void WatchFileModeDrawing::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    draw(painter, QSizeF(104, 150));
    painter.setFont(look::faceFont(Face::DinAlternate, 8, 1));
    painter.setPen(Theme::signal());
    painter.drawText(QRectF(rect()), Qt::AlignRight | Qt::AlignBottom, QStringLiteral("FILE MODE"));
}

FileModeHelp::FileModeHelp(std::optional<int> productID, QWidget* parent)
    : QWidget(parent), first_(paragraph({}, this)) {
    setObjectName(QStringLiteral("fileModeHelp"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14 + 3, 14, 14, 14 + 1);
    column->setSpacing(10);
    auto* heading = new TextLine(look::faceFont(Face::DinAlternate, 11, 1.6), Theme::signal(), this,
                                 Qt::ElideNone);
    heading->setText(QStringLiteral("PUT THE WATCH IN FILE MODE"));
    column->addWidget(heading);
    auto* row = new QHBoxLayout;
    row->setSpacing(14);
    row->addWidget(new WatchFileModeDrawing(this), 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(8);
    texts->addWidget(first_);
    texts->addWidget(paragraph(
        QStringLiteral("A watch has to be in <b>file mode</b>. Its screen then shows the charging "
                       "ring with a <b>\u25B2 at the bottom</b>, as in the picture. That is the "
                       "right screen: leave it there. It looks like charging, but pressing a "
                       "button on it takes the watch out of file mode, and then it only charges."),
        this));
    texts->addWidget(paragraph(QStringLiteral("To get back to it: unplug the watch, wake it so the "
                                              "watch face shows, press the clip firmly onto it, "
                                              "and plug it in again."),
                               this));
    texts->addStretch(1);
    row->addLayout(texts, 1);
    column->addLayout(row);
    setProductID(productID);
}

void FileModeHelp::setProductID(std::optional<int> productID) {
    first_->setText(escaped(fileModeFirstParagraph(productID)));
}

void FileModeHelp::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Theme::withAlpha(Theme::signal(), 0.07f));
    painter.fillRect(QRectF(0, 0, 3, height()), Theme::signal());
    look::Rule::paint(painter, QRectF(0, height() - 1, width(), 1), false, Theme::rule());
}

}  // namespace pathwright::app::roadbook
