// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAbstractButton>
#include <QFont>
#include <QWidget>
#include <vector>

#include "places/places.h"

namespace pathwright::look {
class PlainLabelButton;
}

namespace pathwright::app {

class AppModel;

/// One cell of the picker: the symbol's mark over its name, dark while it is the chosen one.
class SymbolCell : public QAbstractButton {
    Q_OBJECT
  public:
    SymbolCell(kit::PlaceSymbol symbol, QWidget* parent);
    const kit::PlaceSymbol& symbol() const { return symbol_; }
    bool chosen() const { return chosen_; }
    void setChosen(bool chosen);
    QSize sizeHint() const override { return {60, 6 + 24 + 4 + 12 + 6}; }
    QSize minimumSizeHint() const override { return {10, sizeHint().height()}; }

    /// The name as it fits `width`: shrunk down to 0.8 of its size first, then cut short; one
    /// line always.
    struct Fitted {
        QFont font;
        QString text;
    };
    static Fitted fitted(const QString& name, int width);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    kit::PlaceSymbol symbol_;
    bool chosen_ = false;
};

/// The grid of every place symbol, four across, inside the open place's editor.
class SymbolPicker : public QWidget {
    Q_OBJECT
  public:
    SymbolPicker(AppModel& model, kit::UserPlace place, QWidget* parent = nullptr);
    void setPlace(kit::UserPlace place);
    const std::vector<SymbolCell*>& cells() const { return cells_; }
    look::PlainLabelButton* doneButton() const { return done_; }

  private:
    AppModel& model_;
    kit::UserPlace place_;
    QWidget* grid_ = nullptr;
    std::vector<SymbolCell*> cells_;
    look::PlainLabelButton* done_ = nullptr;
};

}  // namespace pathwright::app
