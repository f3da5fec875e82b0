// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAbstractButton>
#include <QString>

class QPainter;

namespace pathwright::look {

/// A square symbol button of a row: the symbol in ink on clear, in paper on an ink square
/// while the pointer is over it. Its help is its tooltip.
class RowIconButton : public QAbstractButton {
    Q_OBJECT
  public:
    static constexpr int side = 24;
    /// The symbol's size, as a 12-pixel semibold glyph of text would stand.
    static constexpr double symbolPixels = 14;

    RowIconButton(const QString& symbol, const QString& help, QWidget* parent = nullptr);

    const QString& symbol() const { return symbol_; }
    bool hovering() const { return hovering_; }
    QSize sizeHint() const override { return {side, side}; }

    /// Paints a button in this square. Rows paint their hover buttons with it, so a painted
    /// button and a widget one look the same.
    static void paint(QPainter& painter, const QRectF& square, const QString& symbol, bool hovered);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

  private:
    QString symbol_;
    bool hovering_ = false;
};

}  // namespace pathwright::look
