// SPDX-License-Identifier: GPL-3.0-or-later
#include "panels/plan/plan_map_notice.h"

#include <QHBoxLayout>
#include <QTimer>
#include <QVBoxLayout>
#include <filesystem>

#include "look/controls.h"
#include "look/theme.h"
#include "look/type.h"
#include "panels/plan/dashed_card.h"
#include "panels/plan/plan_label.h"
#include "panels/plan/plan_map_menu.h"
#include "state/app_model.h"
#include "state/planner/planner.h"

namespace pathwright::app {

using look::Face;
using look::Theme;

namespace {

// Shows at most one message about the map to plan on, chosen by state() from the planner's
// answers. A planChanged schedules one refresh() for the next turn of the event loop. refresh()
// compares the new state and map with those last shown and, when they differ, deletes body_ and
// builds the matching notice or card in its place. The buttons in these bodies only call the
// planner; the display follows through the next planChanged.
QString noticeFolder(const kit::PlanningMap& map) {
    return PlanLabel::homePath(std::filesystem::path(map.path).parent_path().string());
}

// For "/maps/alps.img" this gives "alps.img", while noticeFolder() starts from "/maps".
QString noticeFileName(const kit::PlanningMap& map) {
    return QString::fromStdString(std::filesystem::path(map.path).filename().string());
}

}  // namespace

// The order matters: a missing map is reported before the map in use is looked at, and noMap is
// left for when there is neither.
PlanMapNotice::State PlanMapNotice::state(const AppModel& model) {
    if (model.planner().planMapMissing()) return State::gone;
    // Asks to keep the map only while the question is unanswered and a trip is open. A map in use
    // with no open trip gives none, even if the question is still open.
    if (const kit::PlanningMap* map = model.planner().planMap())
        return !map->keepAnswered && model.planner().openTrip() ? State::keep : State::none;
    return State::noMap;
}

// Starts with a space because the file name is set directly before it, as a separate bold run.
QString PlanMapNotice::goneText(const kit::PlanningMap& map) {
    return QStringLiteral(" is no longer in ") + noticeFolder(map) +
           QStringLiteral(
               ". Days already worked out keep their roads; a new or changed day is a straight "
               "line until it is back.");
}

QString PlanMapNotice::keepText(const kit::PlanningMap& map) {
    return QStringLiteral("Planning reads ") + noticeFileName(map) + QStringLiteral(" from ") +
           noticeFolder(map) + QStringLiteral(". Keep it there, or let the app keep it.");
}

PlanMapNotice::PlanMapNotice(AppModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    connect(&model_, &AppModel::planChanged, this, [this] {
        // Several changes in one turn make one build.
        if (pending_) return;
        pending_ = true;
        // refresh() deletes the body, and with it the buttons whose clicks may change the plan.
        // The timer puts that off to the event loop rather than doing it inside the signal.
        QTimer::singleShot(0, this, [this] {
            // Cleared before refresh(), so a change signalled during the build schedules another
            // one.
            pending_ = false;
            refresh();
        });
    });
    // The first build runs at once, so the widget has its content or is hidden before any
    // planChanged.
    refresh();
}

// Can also be called directly. It then builds at once, without waiting for the timer.
void PlanMapNotice::refresh() {
    const State now = state(model_);
    // A copy, kept in shownMap_ for the next comparison. It stays empty for none and noMap, which
    // show nothing of a particular map.
    std::optional<kit::PlanningMap> map;
    if (now == State::gone)
        map = model_.planner().planMapMissing();
    else if (now == State::keep)
        map = *model_.planner().planMap();
    // shown_ starts as none and shownMap_ as empty, so a first refresh that finds none would look
    // unchanged and return before the widget is hidden. built_ forces that first pass through. The
    // map is compared too, since a second missing map gives the same state but another file name
    // and folder.
    if (built_ && now == shown_ && map == shownMap_) return;
    built_ = true;
    shown_ = now;
    shownMap_ = map;
    // Deleting a widget also takes it out of its layout, and deleting null does nothing.
    delete body_;
    body_ = nullptr;
    switch (now) {
        case State::gone:
            body_ = goneNotice(*map);
            break;
        case State::keep:
            body_ = keepNotice(*map);
            break;
        case State::noMap:
            body_ = noMapCard();
            break;
        case State::none:
            break;
    }
    if (body_) layout()->addWidget(body_);
    // With nothing to say the whole widget is hidden, so the layout around it gives it no room.
    setVisible(body_ != nullptr);
    updateGeometry();
}

// Built for a map whose file is missing. The text names the file and its old folder, and both
// buttons lead to the file chooser.
QWidget* PlanMapNotice::goneNotice(const kit::PlanningMap& map) {
    auto* notice = new AmberNotice(0.28, this);
    notice->setObjectName(QStringLiteral("goneNotice"));
    auto* column = new QVBoxLayout(notice);
    column->setContentsMargins(18, 9, 14, 10);
    column->setSpacing(5);
    auto* title =
        new PlanLabel(QStringLiteral("THE MAP FILE HAS GONE"),
                      look::faceFont(Face::DinCondensed, 17, 0.8), Theme::ink(), false, notice);
    title->setContentsMargins(0, 3, 0, 0);
    column->addWidget(title);
    // Two runs in one wrapping text: the file name in the bold face, the rest regular. Rich
    // text is the one way to mix faces in a label, so the name is escaped into it.
    const QFont bold = look::faceFont(Face::DemiBold, 11.5);
    auto* text = new QLabel(notice);
    text->setObjectName(QStringLiteral("goneText"));
    text->setTextFormat(Qt::RichText);
    text->setWordWrap(true);
    text->setFont(look::faceFont(Face::Regular, 11.5));
    QPalette palette = text->palette();
    // QLabel draws its text in the WindowText colour. The title gets its colour through PlanLabel
    // instead.
    palette.setColor(QPalette::WindowText, Theme::ink());
    text->setPalette(palette);
    // One pass over the pattern, so a "%1" inside a name stays as it is.
    text->setText(QStringLiteral("<span style=\"font-family:'%1'; font-weight:%2;\">%3</span>%4")
                      .arg(bold.family().toHtmlEscaped(),
                           QString::number(bold.weight() >= QFont::DemiBold ? 600 : 400),
                           noticeFileName(map).toHtmlEscaped(), goneText(map).toHtmlEscaped()));
    column->addWidget(text);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 2, 0, 0);
    row->setSpacing(6);
    auto* find = new look::InkButton(QStringLiteral("FIND THE FILE\u2026"), notice);
    auto* again = new look::OutlineButton(QStringLiteral("ADD THE MAP AGAIN"), notice);
    // The casts give the list one element type, as the two buttons are of different classes.
    for (QAbstractButton* button :
         {static_cast<QAbstractButton*>(find), static_cast<QAbstractButton*>(again)}) {
        connect(button, &QAbstractButton::clicked, this,
                [this] { model_.planner().choosePlanMap(); });
        row->addWidget(button);
    }
    row->addStretch(1);
    column->addLayout(row);
    return notice;
}

QWidget* PlanMapNotice::keepNotice(const kit::PlanningMap& map) {
    auto* notice = new AmberNotice(0.22, this);
    notice->setObjectName(QStringLiteral("keepNotice"));
    auto* row = new QHBoxLayout(notice);
    row->setContentsMargins(18, 8, 14, 9);
    row->setSpacing(8);
    auto* text =
        new PlanLabel(keepText(map), look::faceFont(Face::Regular, 11), Theme::ink(), true, notice);
    // The stretch gives the spare width to the wrapping text, and the button keeps its own size.
    row->addWidget(text, 1);
    auto* keep = new look::OutlineButton(QStringLiteral("KEEP IT\u2026"), notice);
    keep->setObjectName(QStringLiteral("keepIt"));
    connect(keep, &QAbstractButton::clicked, this, [this] {
        // Asks for the map in use at the time of the click, since the notice can lag one turn
        // behind the plan. If there is none by then, the click does nothing. The map is copied
        // into the edit, so the edit does not depend on the planner's pointer.
        if (const kit::PlanningMap* inUse = model_.planner().planMap())
            model_.planner().edit([map = *inUse](PlanState& s) { s.keepingMap = map; });
    });
    row->addWidget(keep, 0, Qt::AlignVCenter);
    return notice;
}

// The card for a planner with neither a map in use nor a missing one. Its column comes from
// DashedCard, so no layout is made here.
QWidget* PlanMapNotice::noMapCard() {
    auto* card = new DashedCard(QMargins(20, 16, 20, 16), this);
    card->setObjectName(QStringLiteral("noMapCard"));
    QVBoxLayout* column = card->column();
    auto* title =
        new PlanLabel(QStringLiteral("NO MAP TO ROUTE ON"),
                      look::faceFont(Face::DinCondensed, 20, 1.2), Theme::ink(), false, card);
    title->setContentsMargins(0, 5, 0, 0);
    title->setAlignment(Qt::AlignHCenter);
    column->addWidget(title, 0, Qt::AlignHCenter);
    auto* text = new PlanLabel(
        QStringLiteral(
            "To plan along the roads the app reads a Garmin map with routing from this computer, "
            "the way BaseCamp does. Drop the map you downloaded here: the .gmapi or .gmap "
            "(Duneway's Mac download, Freizeitkarte, OpenMTBMap), the folder its Windows "
            "installer filled, or its .img; the same one you drop to send the map to the GPS. "
            "Without one the line is straight between your places, and the GPS finds the "
            "roads."),
        look::faceFont(Face::Regular, 12), Theme::inkSoft(), true, card);
    text->setAlignment(Qt::AlignHCenter);
    column->addWidget(text);
    // The menu button talks to the planner by itself, so nothing is connected here. Choosing a map
    // there changes the plan, and refresh() then replaces this card.
    auto* menu = new PlanMapMenu(model_, QStringLiteral("CHOOSE A MAP\u2026"), true, card);
    menu->setObjectName(QStringLiteral("chooseMap"));
    column->addSpacing(4);
    column->addWidget(menu, 0, Qt::AlignHCenter);
    // The alpha comes to 0.6 × 0.85 = 0.51, about half, so this footnote is fainter than the
    // paragraph above it.
    auto* can = new PlanLabel(
        QStringLiteral("Maps it can read: unlocked Garmin maps in the older format (Duneway, "
                       "OpenStreetMap maps made with mkgmap). Garmin's own City Navigator cannot "
                       "be read."),
        look::faceFont(Face::Regular, 10.5), Theme::withAlpha(Theme::inkSoft(), 0.6f * 0.85f), true,
        card);
    can->setAlignment(Qt::AlignHCenter);
    can->setContentsMargins(0, 2, 0, 0);
    column->addWidget(can);
    return card;
}

}  // namespace pathwright::app
