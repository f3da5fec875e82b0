// SPDX-License-Identifier: GPL-3.0-or-later
#include "map/offline_zoom_controls.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>

#include "look/theme.h"
#include "look/type.h"
#include "map/map_motion.h"
#include "map/offline_camera.h"

namespace pathwright::map {

using look::Theme;

// Lays three flat buttons in a row and paints the frame and the dividers between them. The two
// zoom buttons hand the motion a factor of 0.5 or 2 with the camera's anchor, read at the moment
// of the click, and the third runs the caller's function. The click handlers hold camera and
// motion by reference, so both must outlive this widget.
OfflineZoomControls::OfflineZoomControls(OfflineCamera& camera, MapMotion& motion,
                                         std::function<void()> fit, QWidget* parent)
    : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(1, 1, 1, 1);
    row->setSpacing(1);
    row->addWidget(button(QString(QChar(0x2212)), tr("Zoom out"),
                          [&camera, &motion] { motion.zoom(0.5, camera.anchor()); }));
    row->addWidget(button(QStringLiteral("+"), tr("Zoom in"),
                          [&camera, &motion] { motion.zoom(2, camera.anchor()); }));
    row->addWidget(button(tr("FIT"), tr("Show all of what is chosen"), std::move(fit)));
    setFixedHeight(30);
}

QPushButton* OfflineZoomControls::button(const QString& label, const QString& help,
                                         std::function<void()> action) {
    auto* made = new QPushButton(label, this);
    made->setToolTip(help);
    made->setFlat(true);
    made->setCursor(Qt::PointingHandCursor);
    const bool single = label.size() == 1;
    made->setFont(single ? look::faceFont(look::Face::DinCondensed, 20)
                         : look::faceFont(look::Face::DinAlternate, 10.5, 1.4));
    made->setMinimumWidth(34);
    made->setFixedHeight(28);
    made->setStyleSheet(QStringLiteral("QPushButton { border: none; color: %1; padding: %2; }")
                            .arg(Theme::ink().name(), single ? "3px 0 0 0" : "0 6px"));
    // Calling an empty std::function throws, so a button given no action does nothing instead.
    connect(made, &QPushButton::clicked, this, [action = std::move(action)] {
        if (action) action();
    });
    return made;
}

void OfflineZoomControls::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Theme::paper());
    painter.setPen(QPen(Theme::withAlpha(Theme::ink(), 0.45f), 1));
    painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    painter.setPen(QPen(Theme::rule(), 1));
    const auto* row = layout();
    // The row leaves one point between buttons and each divider falls in that gap: a first button
    // 34 wide covers 1 to 34, the next starts at 36, and the line stands at 35. Counting from the
    // second item leaves no line before the first.
    for (int i = 1; i < row->count(); ++i) {
        const int x = row->itemAt(i)->geometry().left() - 1;
        painter.drawLine(x, 4, x, height() - 4);
    }
}

}  // namespace pathwright::map
