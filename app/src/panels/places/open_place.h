// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

#include "places/places.h"

class QLabel;
class QLineEdit;
class QHBoxLayout;
class QVBoxLayout;

namespace pathwright::look {
class InkButton;
class OutlineButton;
class PlainLabelButton;
}  // namespace pathwright::look

namespace pathwright::places {
class PlaceSymbolMarkView;
}

namespace pathwright::app {

class AppModel;
class SymbolPicker;

/// The open place's editor in its slot of the list: the name (kept on Return or NAME IT), the
/// symbol with its picker, the note (kept as it is typed), where it lies, and its actions.
class OpenPlace : public QWidget {
    Q_OBJECT
  public:
    OpenPlace(AppModel& model, kit::UserPlace place, QWidget* parent = nullptr);

    /// The place as the list has it now: the symbol and where rows follow, the fields do not.
    void setPlace(kit::UserPlace place);
    const kit::UserPlace& place() const { return place_; }

    QLineEdit* nameField() const { return name_; }
    QLineEdit* noteField() const { return note_; }
    look::InkButton* nameItButton() const { return nameIt_; }
    look::PlainLabelButton* changeButton() const { return change_; }
    look::OutlineButton* addToTripButton() const { return addToTrip_; }
    look::PlainLabelButton* deleteButton() const { return delete_; }
    SymbolPicker* picker() const { return picker_; }
    QLabel* symbolName() const { return symbolName_; }
    QLabel* whereText() const { return where_; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void refresh();
    QHBoxLayout* labelledRow(const QString& label);

    AppModel& model_;
    kit::UserPlace place_;
    QVBoxLayout* column_ = nullptr;
    QLineEdit* name_ = nullptr;
    look::InkButton* nameIt_ = nullptr;
    places::PlaceSymbolMarkView* mark_ = nullptr;
    QLabel* symbolName_ = nullptr;
    look::PlainLabelButton* change_ = nullptr;
    SymbolPicker* picker_ = nullptr;
    QLineEdit* note_ = nullptr;
    QLabel* where_ = nullptr;
    look::OutlineButton* addToTrip_ = nullptr;
    look::PlainLabelButton* delete_ = nullptr;
};

/// Hover help that shows a name from a file or the user as plain text: tooltips guess rich
/// text, so the name is escaped inside a rich-text wrapper.
QString plainHelp(const QString& text);

}  // namespace pathwright::app
