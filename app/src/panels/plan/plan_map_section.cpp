// SPDX-License-Identifier: GPL-3.0-or-later
#include "panels/plan/plan_map_section.h"

#include <QHBoxLayout>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <filesystem>

#include "look/controls.h"
#include "look/light_palette.h"
#include "look/paper.h"
#include "look/theme.h"
#include "look/type.h"
#include "panels/plan/plan_label.h"
#include "panels/plan/plan_map_menu.h"
#include "state/app_model.h"
#include "state/planner/planner.h"

namespace pathwright::app {

using look::Face;
using look::Theme;

// Shows one map's name and path, a note when the planner cannot read it, and buttons to keep it,
// pick another or remove it. The map is copied at construction and the labels are filled once from
// it; the section does not follow planChanged itself, so a changed map needs a new section.
// Keeping and removing go to the planner through the model, and removing asks first through a
// window-modal alert.
QString PlanMapSection::unusableNote(std::optional<kit::PlanningMaps::Unusable> why) {
    // No reason means the map is usable. The constructor takes the empty string as a sign to add
    // no label.
    if (!why) return {};
    if (*why == kit::PlanningMaps::Unusable::newerFormat)
        return QStringLiteral(
            "In Garmin's newer NT format, which the planner cannot read: it cannot work out "
            "roads on it, draw it or search it. Choose another under ANOTHER MAP\u2026.");
    // Any reason other than the newer format gets this general wording.
    return QStringLiteral(
        "The planner cannot read this map: it cannot work out roads on it, draw it or search "
        "it. Choose another under ANOTHER MAP\u2026.");
}

QString PlanMapSection::removeMessage(const kit::PlanningMap& map) {
    // Tells the user what happens to the file: one in the app's folder goes to the Trash, one
    // elsewhere stays where it is. For "/maps/alps.img" the folder named below comes from "/maps".
    if (map.inAppFolder)
        return QStringLiteral(
            "Its file is in the app's Maps folder; it goes to the Trash, from where it can be put "
            "back. Trips keep the roads already worked out.");
    const std::string folder = std::filesystem::path(map.path).parent_path().string();
    return QStringLiteral("Its file stays in ") + PlanLabel::homePath(folder) +
           QStringLiteral(". Trips keep the roads already worked out.");
}

// Note and KEEP IT are made only when they apply, so noteLabel() and keepButton() return null
// otherwise. Callers must check them.
PlanMapSection::PlanMapSection(AppModel& model, const kit::PlanningMap& map, QWidget* parent)
    : QWidget(parent), model_(model), map_(map) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 10, 14, 11);
    column->setSpacing(3);
    column->addWidget(new PlanLabel(QStringLiteral("THE MAP TO PLAN ON"),
                                    look::faceFont(Face::DinAlternate, 9.5, 1.4), Theme::inkSoft(),
                                    false, this));
    name_ = new PlanLabel(QString::fromStdString(map.name), look::faceFont(Face::DemiBold, 13),
                          Theme::ink(), false, this);
    name_->setElideMiddle(true);
    name_->setContentsMargins(0, 1, 0, 0);
    column->addWidget(name_);
    path_ = new PlanLabel(PlanLabel::homePath(map.path), look::faceFont(Face::Regular, 11),
                          Theme::inkSoft(), false, this);
    path_->setElideMiddle(true);
    // The label may shorten the path in the middle, so the tooltip is made from the full one.
    path_->setToolTip(PlanLabel::plainTip(QString::fromStdString(map.path)));
    column->addWidget(path_);
    // Asked once, at construction. A later answer from the planner does not change this note.
    const QString note = unusableNote(model.planner().unusable(map));
    if (!note.isEmpty()) {
        note_ =
            new PlanLabel(note, look::faceFont(Face::Regular, 11.5), Theme::signal(), true, this);
        note_->setContentsMargins(0, 4, 0, 0);
        column->addWidget(note_);
    }
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 6, 0, 0);
    row->setSpacing(6);
    if (!map.keepAnswered) {
        keep_ = new look::InkButton(QStringLiteral("KEEP IT\u2026"), this);
        connect(keep_, &QAbstractButton::clicked, this, [this] {
            // Puts a copy of the section's own map in the edit, so the question is about the map
            // named here.
            model_.planner().edit([map = map_](PlanState& s) { s.keepingMap = map; });
        });
        row->addWidget(keep_);
    }
    menu_ = new PlanMapMenu(model, QStringLiteral("ANOTHER MAP\u2026"), false, this);
    row->addWidget(menu_);
    // The stretch pushes REMOVE to the right edge, away from the other two buttons.
    row->addStretch(1);
    remove_ = new look::PlainLabelButton(QStringLiteral("REMOVE"), this);
    connect(remove_, &QAbstractButton::clicked, this, &PlanMapSection::confirmRemove);
    row->addWidget(remove_);
    column->addLayout(row);
}

void PlanMapSection::confirmRemove() {
    // One alert at a time. alert_ is a QPointer, which turns null when the closed alert deletes
    // itself, so the next click can open a new one.
    if (alert_) return;
    // Its parent is the window, not this section, so it stays up if the section is deleted.
    auto* alert = new QMessageBox(window());
    alert->setObjectName(QStringLiteral("removeMapAlert"));
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setWindowModality(Qt::WindowModal);
    // The text holds the map's name, which as rich text could be read as markup.
    alert->setTextFormat(Qt::PlainText);
    alert->setIcon(QMessageBox::Warning);
    look::useLightPalette(alert);
    alert->setText(QStringLiteral("Stop planning on ") + QString::fromStdString(map_.name) +
                   QStringLiteral("?"));
    alert->setInformativeText(removeMessage(map_));
    PlanLabel::plainAlert(*alert);
    QPushButton* remove = alert->addButton(QStringLiteral("Remove"), QMessageBox::DestructiveRole);
    remove->setObjectName(QStringLiteral("remove"));
    QPushButton* cancel = alert->addButton(QMessageBox::Cancel);
    // Cancel takes both Return and Escape, so removing needs a deliberate choice of the other
    // button.
    alert->setDefaultButton(cancel);
    alert->setEscapeButton(cancel);
    // The alert may outlive the section (a redraw replaces it); the action goes to the model.
    connect(alert, &QMessageBox::buttonClicked, &model_,
            [model = &model_, remove](QAbstractButton* clicked) {
                // Buttons are told apart by pointer, so Cancel falls through and changes nothing.
                if (clicked == remove) model->planner().removePlanMap();
            });
    alert_ = alert;
    // open() returns at once, unlike exec(), so the answer arrives through buttonClicked.
    alert->open();
}

void PlanMapSection::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // A rule one pixel high along the bottom edge: at a height of 80 it covers 79 to 80.
    look::Rule::paint(painter, QRectF(0, height() - 1, width(), 1), false, Theme::rule());
}

}  // namespace pathwright::app
