// SPDX-License-Identifier: GPL-3.0-or-later
#include "panels/tosend/send_bar.h"

#include <fmt/format.h>

#include <QPainter>
#include <QStringList>
#include <numeric>
#include <type_traits>
#include <variant>

#include "look/theme.h"
#include "look/type.h"
#include "panels/tosend/fitted_label.h"
#include "panels/tosend/tosend_texts.h"
#include "state/app_model.h"
#include "state/send_list.h"

namespace pathwright::app::tosend {

using look::Theme;

namespace {

// Draws the send button and decides what it says and whether it can be pressed. facts() gathers
// what matters from the model into a plain struct, and title() and enabled() work from that struct
// alone, so both can be called without a widget. refresh() runs them on each change of the model
// and passes the title to the child label, which draws it over the ground painted here. A click
// gathers the facts again before it sends.
QString capitals(const std::string& text) { return QString::fromStdString(text).toUpper(); }

// The singular text carries its own number, "1 STOP", while the plural gets n put before it: 3
// gives "3 STOPS".
QString counted(std::int64_t n, const char* one, const char* many) {
    return n == 1 ? QString::fromUtf8(one) : QString::fromStdString(fmt::format("{} {}", n, many));
}

}  // namespace

SendBar::Facts SendBar::facts(const AppModel& model) {
    Facts f;
    f.connection = model.connection();
    f.working = model.working();
    f.blocking = model.sendList().oldRoutesBlockingSend();
    f.routes = model.sendList().routesToSend();
    f.stops = model.sendList().stopsToSend();
    for (const auto& map : model.sendList().mapsToSend()) f.mapBytes.push_back(map.image.bytes);
    f.watch = model.isWatch();
    f.listHoldsRoutesOrMaps =
        !model.sendList().stages().empty() || !model.sendList().mapStages().empty();
    return f;
}

// Needs a ready unit, no work under way, no old route in the way and at least one thing to send. A
// new condition here usually needs a matching text in title(), or the bar is disabled without
// saying why.
bool SendBar::enabled(const Facts& f) {
    return f.connection.is<Connection::Ready>() && !f.working && f.blocking.empty() &&
           (f.routes > 0 || f.stops > 0 || !f.mapBytes.empty());
}

// The first reason that applies wins: work under way, then old routes on a ready unit, then
// nothing to send, then the state of the connection. Two routes and one stop on a ready unit give
// "SEND 2 ROUTES + 1 STOP TO THE GPS".
QString SendBar::title(const Facts& f) {
    if (f.working) return capitals(*f.working) + QStringLiteral("…");
    const bool ready = f.connection.is<Connection::Ready>();
    // Old routes are named only while the unit is ready; otherwise the title goes on to the
    // connection, which has to be sorted out first.
    if (ready && !f.blocking.empty()) {
        if (f.blocking.size() == 1)
            return QStringLiteral("FIRST DELETE ") + capitals(f.blocking.front()) +
                   QStringLiteral(" ON THE GPS SCREEN");
        return QString::fromStdString(
            fmt::format("FIRST DELETE {} TRIPS ON THE GPS SCREEN", f.blocking.size()));
    }
    QStringList parts;
    if (f.routes >= 1)
        parts << (f.watch ? counted(f.routes, "1 COURSE", "COURSES")
                          : counted(f.routes, "1 ROUTE", "ROUTES"));
    if (f.stops >= 1) parts << counted(f.stops, "1 STOP", "STOPS");
    if (!f.mapBytes.empty()) {
        // The type of the start value is the type of the sum, so a plain 0 would add up the bytes
        // in an int.
        const std::uint64_t bytes =
            std::accumulate(f.mapBytes.begin(), f.mapBytes.end(), std::uint64_t{0});
        const QString size = megabytes(bytes);
        parts << (f.mapBytes.size() == 1
                      ? QStringLiteral("THE MAP (") + size + QStringLiteral(" MB)")
                      : QString::number(f.mapBytes.size()) + QStringLiteral(" MAPS (") + size +
                            QStringLiteral(" MB)"));
    }
    if (parts.isEmpty())
        return f.listHoldsRoutesOrMaps ? QStringLiteral("NOTHING TICKED")
                                       : QStringLiteral("NOTHING TO SEND YET");
    // parts is used only in the ready state; in the others it has merely shown that there is
    // something to send, so the title gives what holds it back. The final else takes every state
    // not named above it.
    return std::visit(
        [&](const auto& state) -> QString {
            using S = std::decay_t<decltype(state)>;
            if constexpr (std::is_same_v<S, Connection::Ready>)
                return QStringLiteral("SEND ") + parts.join(QStringLiteral(" + ")) +
                       (f.watch ? QStringLiteral(" TO THE WATCH") : QStringLiteral(" TO THE GPS"));
            else if constexpr (std::is_same_v<S, Connection::InUse>)
                return QStringLiteral("GPS IS LOCKED: CANNOT SEND");
            else if constexpr (std::is_same_v<S, Connection::Failed>)
                return QStringLiteral("GPS NOT RESPONDING");
            else if constexpr (std::is_same_v<S, Connection::Unidentified>)
                return QStringLiteral("UNPLUG THE GPS AND PLUG IT IN AGAIN");
            else if constexpr (std::is_same_v<S, Connection::Reading>)
                return QStringLiteral("READING THE GPS…");
            else
                return QStringLiteral("PLUG IN THE GPS TO SEND");
        },
        f.connection.state);
}

SendBar::SendBar(AppModel& model, QWidget* parent)
    : QAbstractButton(parent),
      model_(model),
      label_(new FittedLabel(look::faceFont(look::Face::DinCondensed, 23, 1.6), this)) {
    setObjectName(QStringLiteral("sendBar"));
    setFixedHeight(barHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    connect(this, &QAbstractButton::clicked, this, [this] {
        // A click that raced a change of state sends only what the bar now allows.
        if (enabled(facts(model_))) model_.sendList().send();
    });
    connect(&model_, &AppModel::changed, this, &SendBar::refresh);
    refresh();
}

void SendBar::refresh() {
    const Facts f = facts(model_);
    const bool on = enabled(f);
    const QString shown = title(f);
    // The button's own text is set too, although paintEvent() does not draw it: the visible title
    // comes from label_.
    setText(shown);
    setAccessibleName(shown);
    label_->setText(shown);
    label_->setColour(on ? QColor(Qt::white) : Theme::withAlpha(Theme::paper(), 0.9f));
    setEnabled(on);
    update();
}

QSize SendBar::sizeHint() const { return {200, barHeight}; }

void SendBar::resizeEvent(QResizeEvent*) {
    // 5 above the text, 10 on either side.
    label_->setGeometry(10, 5, std::max(0, width() - 20), height() - 5);
}

void SendBar::enterEvent(QEnterEvent*) {
    hovering_ = true;
    update();
}

void SendBar::leaveEvent(QEvent*) {
    hovering_ = false;
    update();
}

void SendBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Disabled is tested before hovering, so a bar the pointer rests on while it is disabled shows
    // no hover colour.
    const QColor ground = !isEnabled() ? Theme::inkFaint()
                          : hovering_  ? Theme::withAlpha(Theme::signal(), 0.88f)
                                       : Theme::signal();
    painter.fillRect(rect(), ground);
}

}  // namespace pathwright::app::tosend
