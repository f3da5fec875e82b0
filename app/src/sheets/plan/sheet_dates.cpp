// SPDX-License-Identifier: GPL-3.0-or-later
#include "sheets/plan/sheet_dates.h"

#include <QCalendarWidget>
#include <QDateEdit>
#include <QLabel>
#include <string>

#include "look/light_palette.h"
#include "look/theme.h"
#include "look/type.h"

namespace pathwright::app {

// Holds the date and label helpers that the plan sheets share: a ready-styled picker, the reading
// of a stored day, and one way to give a label its font and colour. They keep no state, and the
// caller gets the picker as a child of the `parent` it passes.
QDateEdit* SheetDates::picker(QDate date, QWidget* parent) {
    auto* edit = new QDateEdit(date, parent);
    edit->setObjectName(QStringLiteral("firstDay"));
    edit->setCalendarPopup(true);
    edit->setDisplayFormat(QStringLiteral("d MMM yyyy"));
    edit->setFont(look::faceFont(look::Face::Regular, 13));
    edit->setFixedHeight(26);
    look::useLightPalette(edit);
    // The calendar exists only once the popup is switched on, so this has to follow
    // setCalendarPopup(); otherwise the pointer is null and the calendar keeps its own palette.
    if (QCalendarWidget* calendar = edit->calendarWidget()) look::useLightPalette(calendar);
    return edit;
}

QDate SheetDates::storedDay(const std::string& text) {
    // Text such as "2025-02-30" gives an invalid date, so callers check isValid() before using it.
    return QDate::fromString(QString::fromStdString(text), QStringLiteral("yyyy-MM-dd"));
}

void SheetDates::style(QLabel* label, const QFont& font, QColor colour) {
    // Text that comes from the user, such as a trip's name, is shown letter for letter and not
    // read as markup.
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}

}  // namespace pathwright::app
