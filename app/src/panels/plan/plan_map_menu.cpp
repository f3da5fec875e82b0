// SPDX-License-Identifier: GPL-3.0-or-later
#include "panels/plan/plan_map_menu.h"

#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QWidgetAction>

#include "look/controls.h"
#include "look/light_palette.h"
#include "look/type.h"
#include "state/app_model.h"
#include "state/planner/planner.h"

namespace pathwright::app {

// A button whose click opens a pop-up of maps and hands the chosen one to the planner. items()
// turns the planner's answers into a flat list, fill() turns that list into actions, and popUp()
// runs both for a fresh menu on each click. While that menu is open, shown_ points to it and
// filled_ holds what it displays, so a planChanged can compare the two and refill only on a
// difference.
PlanMapMenu::PlanMapMenu(AppModel& model, const QString& title, bool ink, QWidget* parent)
    : QAbstractButton(parent), model_(model), ink_(ink) {
    setText(title);
    setFont(look::OutlineButton::titleFont());
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // A click leaves the keyboard focus where it was.
    setFocusPolicy(Qt::NoFocus);
    connect(this, &QAbstractButton::clicked, this, &PlanMapMenu::popUp);
    // The opening shows the last known answers and reads the files again; what that finds
    // (a map installed or gone meanwhile) is shown in the open menu when it is back.
    connect(&model_, &AppModel::planChanged, this, [this] {
        // With no menu open there is nothing to refresh. Equal lines leave the menu alone, so an
        // unrelated change of the plan does not rebuild the entries under the pointer.
        if (!shown_ || lines(items(model_)) == filled_) return;
        shown_->clear();
        fill(*shown_);
    });
}

// Reduces the items to what the user can see: kind, text and whether the line can be chosen.
// Tuples bring their own ==, which Item lacks.
std::vector<std::tuple<int, QString, bool>> PlanMapMenu::lines(const std::vector<Item>& items) {
    std::vector<std::tuple<int, QString, bool>> out;
    for (const auto& item : items)
        out.emplace_back(static_cast<int>(item.kind), item.text, item.enabled);
    return out;
}

QString PlanMapMenu::installedName(const std::filesystem::path& bundle) {
    std::filesystem::path named = bundle;
    // A bundle given as a folder path with a trailing slash still has its own name.
    if (named.filename().empty()) named = named.parent_path();
    // stem() cuts the last extension only, so "Alps_2.1.gmapi" becomes "Alps_2.1" and then "Alps
    // 2.1".
    QString name = QString::fromStdString(named.stem().string());
    name.replace(QLatin1Char('_'), QLatin1Char(' '));
    return name;
}

// Each heading appears only when its section has entries. With neither section the result is just
// the separator and the file chooser.
std::vector<PlanMapMenu::Item> PlanMapMenu::items(AppModel& model) {
    using Kind = Item::Kind;
    std::vector<Item> lines;
    const auto others = model.planner().otherPlanMaps();
    if (!others.empty()) {
        lines.push_back({Kind::heading, QStringLiteral("Maps the planner knows"), false, {}, {}});
        for (const auto& map : others) {
            // The last known answers: the menu's opening reads the files again off the main
            // thread, so filling it reads none.
            const auto why = model.planner().unusable(map);
            const bool present = model.planner().mapPresent(map);
            // The suffix also decides whether the line can be chosen: an empty one means usable. A
            // missing file is tested first, so it hides any reason the planner gives for being
            // unable to read the map.
            QString suffix;
            if (!present)
                suffix = QStringLiteral(" (its file is missing)");
            else if (why == kit::PlanningMaps::Unusable::newerFormat)
                suffix = QStringLiteral(" (Garmin's NT format)");
            else if (why)
                suffix = QStringLiteral(" (the planner cannot read it)");
            lines.push_back({Kind::known,
                             QString::fromStdString(map.name) + suffix,
                             suffix.isEmpty(),
                             map.id,
                             {}});
        }
    }
    const auto installed = model.planner().garminMapsNotListed();
    if (!installed.empty()) {
        lines.push_back(
            {Kind::heading, QStringLiteral("Installed on this computer"), false, {}, {}});
        for (const auto& bundle : installed)
            lines.push_back({Kind::installed, installedName(bundle), true, {}, bundle});
    }
    lines.push_back({Kind::separator, {}, false, {}, {}});
    lines.push_back({Kind::chooseFile, QStringLiteral("Choose a File\u2026"), true, {}, {}});
    return lines;
}

void PlanMapMenu::fill(QMenu& menu) {
    using Kind = Item::Kind;
    const auto all = items(model_);
    // Taken before the "&" is doubled below. If filled_ held "A&&B", it would never equal the
    // "A&B" from items(), and each planChanged would refill the open menu.
    filled_ = lines(all);
    // Copied, not referenced, because the text is changed for display while the list stays const.
    for (Item item : all) {
        // Entries are map and file names: an "&" in one is a letter, not a shortcut.
        item.text.replace(QLatin1Char('&'), QStringLiteral("&&"));
        switch (item.kind) {
            case Kind::heading: {
                // A heading of its own height: a section's words are drawn across its rule.
                auto* heading =
                    new QLabel(item.text.replace(QStringLiteral("&&"), QStringLiteral("&")));
                heading->setObjectName(QStringLiteral("planMapHeading"));
                heading->setTextFormat(Qt::PlainText);
                heading->setContentsMargins(12, 8, 12, 3);
                QFont font = heading->font();
                font.setBold(true);
                heading->setFont(font);
                heading->setEnabled(false);
                // The menu owns this action and the action owns the label, so clear() on a refill
                // removes both.
                auto* action = new QWidgetAction(&menu);
                action->setDefaultWidget(heading);
                action->setEnabled(false);
                menu.addAction(action);
                break;
            }
            case Kind::separator:
                menu.addSeparator();
                break;
            case Kind::known: {
                QAction* action = menu.addAction(item.text);
                action->setEnabled(item.enabled);
                // Copied out because the loop's item is gone by the time the action is triggered.
                // items() sets map on every known line, and bundle on every installed one, so the
                // dereference has a value.
                const Uuid id = *item.map;
                connect(action, &QAction::triggered, this,
                        [this, id] { model_.planner().use(id); });
                break;
            }
            case Kind::installed: {
                QAction* action = menu.addAction(item.text);
                const auto bundle = *item.bundle;
                connect(action, &QAction::triggered, this,
                        [this, bundle] { model_.planner().addGarminMap(bundle); });
                break;
            }
            case Kind::chooseFile: {
                QAction* action = menu.addAction(item.text);
                connect(action, &QAction::triggered, this,
                        [this] { model_.planner().choosePlanMap(); });
                break;
            }
        }
    }
}

QSize PlanMapMenu::sizeHint() const { return look::OutlineButton::faceSize(text()); }

void PlanMapMenu::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    look::OutlineButton::paintFace(painter, rect(), text(), font(), ink_);
}

// Makes a new menu for each opening. It deletes itself on closing, and shown_ must be cleared
// then, since planChanged would otherwise reach a dead menu.
void PlanMapMenu::popUp() {
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("planMapMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    look::useLightPalette(menu);
    fill(*menu);
    model_.planner().refreshMapFiles();
    shown_ = menu;
    connect(menu, &QObject::destroyed, this, [this, menu] {
        // The comparison keeps the end of an earlier menu from clearing the pointer to a later
        // one.
        if (shown_ == menu) shown_ = nullptr;
    });
    // popup() returns at once, so the event loop goes on and answers that arrive later can still
    // refill the menu. The point is the button's bottom left corner.
    menu->popup(mapToGlobal(QPoint(0, height())));
}

}  // namespace pathwright::app
