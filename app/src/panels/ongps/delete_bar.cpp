// SPDX-License-Identifier: GPL-3.0-or-later
#include "panels/ongps/delete_bar.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>

#include "look/theme.h"
#include "look/type.h"
#include "state/app_model.h"
#include "state/unit_changes.h"

namespace pathwright::app {

using look::Theme;

namespace {

// Draws the delete button and keeps its title and enabled state in step with the app state. The
// connection, unit and working signals lead to refresh(), which counts the ticked items and asks
// title() and enabled() about the same three values, so words and state agree. A click moves the
// ticked items on as a pending delete; nothing is deleted here. Painting shrinks a long title step
// by step and cuts it only at the smallest scale.
constexpr double titlePixels = 23;
constexpr double titleTracking = 1.6;
constexpr double smallestScale = 0.7;

std::string capitals(std::string text) {
    // Working texts are ASCII words with a figure; other bytes pass as they are.
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

}  // namespace

DeleteBar::DeleteBar(AppModel& model, QWidget* parent) : QAbstractButton(parent), model_(model) {
    setObjectName(QStringLiteral("deleteBar"));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, [this] {
        // The ticks are read again at the click, and an empty list never becomes a pending delete.
        auto ticked = model_.unitChanges().markedItems();
        if (!ticked.empty()) model_.unitChanges().setPendingDelete(std::move(ticked));
    });
    for (auto signal :
         {&AppModel::connectionChanged, &AppModel::unitChanged, &AppModel::workingChanged})
        connect(&model_, signal, this, &DeleteBar::refresh);
    refresh();
}

std::string DeleteBar::title(const Connection& connection,
                             const std::optional<std::string>& working, std::size_t ticked) {
    // Work in progress hides the other reasons, so the order of these tests matters.
    if (working) return capitals(*working) + "\u2026";
    if (!connection.is<Connection::Ready>()) return "PLUG IN THE GPS TO DELETE";
    if (ticked == 0) return "TICK FILES TO DELETE THEM";
    return "DELETE " + std::to_string(ticked) + " FROM THE GPS";
}

double DeleteBar::titleScale(double natural, double room) {
    // The second test keeps a zero width out of the division when the room is negative. A title of
    // 400 in a room of 320 gives 0.8; in 200 it gives 0.5, raised to 0.7.
    if (natural <= room || natural <= 0) return 1.0;
    return std::max(smallestScale, room / natural);
}

bool DeleteBar::enabled(const Connection& connection, const std::optional<std::string>& working,
                        std::size_t ticked) {
    // True in just the case where title() reaches its DELETE line; change the two together.
    return connection.is<Connection::Ready>() && !working && ticked > 0;
}

void DeleteBar::refresh() {
    const std::size_t ticked = model_.unitChanges().markedItems().size();
    const QString text =
        QString::fromStdString(title(model_.connection(), model_.working(), ticked));
    const bool on = enabled(model_.connection(), model_.working(), ticked);
    if (text == this->text() && on == isEnabled()) return;
    setText(text);
    setEnabled(on);
    update();
}

QSize DeleteBar::sizeHint() const { return {200, barHeight}; }
QSize DeleteBar::minimumSizeHint() const { return {80, barHeight}; }

void DeleteBar::enterEvent(QEnterEvent* event) {
    hovering_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void DeleteBar::leaveEvent(QEvent* event) {
    hovering_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void DeleteBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Disabled wins over hovering, since the pointer may still rest on the bar when it turns off.
    const QColor ground =
        !isEnabled() ? Theme::inkFaint() : (hovering_ ? Theme::signal() : Theme::ink());
    painter.fillRect(rect(), ground);
    // The inset at the top alone sets the centred capitals 2.5 pixels lower.
    const QRectF room = QRectF(rect()).adjusted(10, 5, -10, 0);
    const QFont natural = look::faceFont(look::Face::DinCondensed, titlePixels, titleTracking);
    double scale = titleScale(QFontMetricsF(natural).horizontalAdvance(text()), room.width());
    QFont font = natural;
    // A font's width is not quite proportional to its size; what is a hair too wide shrinks on.
    while (scale < 1) {
        font = look::faceFont(look::Face::DinCondensed, titlePixels * scale, titleTracking * scale);
        if (scale <= smallestScale || QFontMetricsF(font).horizontalAdvance(text()) <= room.width())
            break;
        scale = std::max(smallestScale, scale - 0.01);
    }
    // Text that fits comes back unchanged; only a title too wide at the smallest scale gets the
    // ellipsis.
    const QString shown = QFontMetricsF(font).elidedText(text(), Qt::ElideRight, room.width());
    painter.setFont(font);
    painter.setPen(Theme::withAlpha(Theme::paper(), isEnabled() ? 1.0f : 0.9f));
    painter.drawText(room, Qt::AlignCenter, shown);
}

}  // namespace pathwright::app
