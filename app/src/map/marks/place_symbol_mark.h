// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QRectF>
#include <QString>
#include <QWidget>

class QPainter;

namespace pathwright::places {

/// The square mark of a place symbol: ink, or the signal colour when orange, with the symbol's
/// glyph in paper at half its side. The lists, the editor, the picker and the maps share it.
struct PlaceSymbolMark {
    QString symbol;
    double size = 24;
    bool orange = false;

    /// Draws the mark as a square of `size` centred in `centre`'s point.
    void paint(QPainter& painter, QPointF centre) const;
};

/// A PlaceSymbolMark as a widget of its own size, for layouts.
class PlaceSymbolMarkView : public QWidget {
  public:
    explicit PlaceSymbolMarkView(PlaceSymbolMark mark, QWidget* parent = nullptr);
    const PlaceSymbolMark& mark() const { return mark_; }
    void setMark(PlaceSymbolMark mark);
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    PlaceSymbolMark mark_;
};

}  // namespace pathwright::places
