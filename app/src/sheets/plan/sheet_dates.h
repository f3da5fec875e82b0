// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QDate>
#include <QFont>

class QDateEdit;
class QLabel;
class QWidget;

namespace pathwright::app {

/// What the plan sheets share beyond the frame: the date picker and the look of their texts.
class SheetDates {
  public:
    SheetDates() = delete;

    /// A date-only picker with a calendar popup, in the sheet's face.
    static QDateEdit* picker(QDate date, QWidget* parent);
    /// A trip's stored "yyyy-MM-dd" as the calendar date it names, whatever the time zone;
    /// an invalid date when the text is not one.
    static QDate storedDay(const std::string& text);
    /// A plain-text label in this face and colour.
    static void style(QLabel* label, const QFont& font, QColor colour);
};

}  // namespace pathwright::app
