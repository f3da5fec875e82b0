// SPDX-License-Identifier: GPL-3.0-or-later
#include "panels/plan/enlarge_button.h"

#include <QEasingCurve>
#include <QFontMetricsF>
#include <QPainter>
#include <QPointer>
#include <QPropertyAnimation>
#include <algorithm>
#include <cmath>

#include "look/motion.h"
#include "look/symbols.h"
#include "look/theme.h"
#include "look/type.h"
#include "panels/roadbook/roadbook_panel.h"
#include "state/app_model.h"
#include "state/planner/planner.h"

namespace pathwright::app {
namespace enlarge_button_look {

// Switches the planner's planEnlarged flag and animates the roadbook panel's header to match. A
// click sets the flag first and then calls slideHeader, which reads the new state to choose its
// direction. The word, tooltip and colours are derived from the flag, so a change made elsewhere
// shows here too once planChanged arrives. The running slide is held in a static pointer shared by
// all buttons of this class.
constexpr int side = 7;
constexpr int iconSide = 8;
constexpr int between = 4;

const QFont& wordFont() {
    static const QFont font = look::faceFont(look::Face::DinAlternate, 10, 1.2);
    return font;
}

}  // namespace enlarge_button_look

using look::Theme;

EnlargeButton::EnlargeButton(AppModel& model, QWidget* parent)
    : QAbstractButton(parent), model_(model) {
    setObjectName(QStringLiteral("enlargeButton"));
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_Hover);
    connect(this, &QAbstractButton::clicked, this, &EnlargeButton::toggle);
    connect(&model_, &AppModel::planChanged, this, [this] {
        setToolTip(enlarged() ? QStringLiteral("Bring the header and the tabs back")
                              : QStringLiteral("Give the plan the whole height of the panel"));
        setAccessibleName(word());
        updateGeometry();
        update();
    });
    // The handler above runs at the next change of the plan, so the first tooltip and accessible
    // name are set here.
    setToolTip(enlarged() ? QStringLiteral("Bring the header and the tabs back")
                          : QStringLiteral("Give the plan the whole height of the panel"));
    setAccessibleName(word());
}

bool EnlargeButton::enlarged() const { return model_.planner().state().planEnlarged; }

QString EnlargeButton::word() const {
    return enlarged() ? QStringLiteral("SMALLER") : QStringLiteral("ENLARGE");
}

QSize EnlargeButton::sizeHint() const {
    using namespace enlarge_button_look;
    // Wide enough for either word, so the name row does not shift when it changes.
    const QFontMetricsF metrics(wordFont());
    // The fixed parts add up to 2 * 7 + 8 + 4 = 26; with a wider word of 50.3 the sum is 76.3,
    // rounded up to 77 so the word is not squeezed.
    const double words = std::max(metrics.horizontalAdvance(QStringLiteral("SMALLER")),
                                  metrics.horizontalAdvance(QStringLiteral("ENLARGE")));
    return {static_cast<int>(std::ceil(2 * side + iconSide + between + words)), height};
}

void EnlargeButton::enterEvent(QEnterEvent* event) {
    hovering_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void EnlargeButton::leaveEvent(QEvent* event) {
    hovering_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void EnlargeButton::toggle() {
    model_.planner().setPlanEnlarged(!enlarged());
    slideHeader();
}

void EnlargeButton::slideHeader() {
    const int duration = look::Motion::duration(slide);
    // With no duration there is nothing to animate, and the header's height and visibility are
    // left as they are.
    if (duration == 0) return;
    auto* panel = [this]() -> roadbook::RoadbookPanel* {
        // The button may sit at any depth inside the panel, so the search climbs parent by parent.
        // Outside such a panel it ends with null and no slide takes place.
        for (QWidget* at = parentWidget(); at; at = at->parentWidget())
            if (auto* found = qobject_cast<roadbook::RoadbookPanel*>(at)) return found;
        return nullptr;
    }();
    if (!panel || !panel->header() || !panel->isVisible()) return;
    QWidget* header = panel->header();
    // One slide at a time: a second click turns the running one back from where it is.
    static QPointer<QPropertyAnimation> running;
    const bool away = roadbook::RoadbookPanel::enlarged(model_);
    const int full = header->sizeHint().height();
    int from = away ? full : 0;
    if (running) {
        // A slide cut short hands over its present height. With a full height of 120 and a header
        // at 45 on its way out, the new slide runs from 45 back to 120. The cap at full keeps out
        // the huge maximum a header has when unlimited.
        from = std::min(header->maximumHeight(), full);
        // Stopping midway does not emit finished, so the old slide's end handler does not run and
        // the animation must be deleted here.
        running->stop();
        running->deleteLater();
    }
    header->setMaximumHeight(from);
    // Shown in both directions, since a hidden header would have nothing to slide. The height is
    // limited first so that it does not appear at full size for a moment.
    header->setVisible(true);
    auto* motion = new QPropertyAnimation(header, "maximumHeight", header);
    motion->setDuration(duration);
    motion->setEasingCurve(QEasingCurve::InOutQuad);
    motion->setStartValue(from);
    motion->setEndValue(away ? 0 : full);
    // The end handler holds the model and the header, not the button, so it does not rely on the
    // button still being there when the slide ends.
    AppModel* model = &model_;
    connect(motion, &QPropertyAnimation::finished, header, [header, model, motion] {
        // Lifts the limit so that the layout may size the header freely again. Visibility follows
        // the state at the end of the slide, which may have changed since it began.
        header->setMaximumHeight(QWIDGETSIZE_MAX);
        header->setVisible(!roadbook::RoadbookPanel::enlarged(*model));
        motion->deleteLater();
    });
    running = motion;
    motion->start();
}

void EnlargeButton::paintEvent(QPaintEvent*) {
    using namespace enlarge_button_look;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const bool on = enlarged();
    QColor ground = Qt::transparent;
    QColor face = Theme::ink();
    // The enlarged look wins over hovering, so the pointer makes no difference while the plan is
    // enlarged.
    if (on) {
        ground = Theme::ink();
        face = Theme::paper();
    } else if (hovering_) {
        ground = Theme::signal();
        face = Theme::paper();
    }
    if (ground.alpha() > 0) painter.fillRect(rect(), ground);
    painter.setPen(QPen(Theme::ink(), 1));
    painter.setBrush(Qt::NoBrush);
    // A pen 1 wide is centred on its path; the half-pixel inset puts the line on whole pixels
    // inside the widget.
    painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));

    const QString text = word();
    const QFontMetricsF metrics(wordFont());
    const double content = iconSide + between + metrics.horizontalAdvance(text);
    const double left = (width() - content) / 2;
    look::paintSymbol(painter,
                      QString::fromLatin1(on ? look::symbol::shrink : look::symbol::enlarge),
                      QRectF(left, (height - iconSide) / 2.0, iconSide, iconSide), face);
    painter.setFont(wordFont());
    painter.setPen(face);
    painter.drawText(QRectF(left + iconSide + between, 0, width(), height),
                     Qt::AlignLeft | Qt::AlignVCenter, text);
}

}  // namespace pathwright::app
