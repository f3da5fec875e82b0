// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

namespace pathwright::look {

/// The status symbol of a row's leading column, in one colour.
class StatusGlyph : public QWidget {
  public:
    /// The symbol's size, as a 15-pixel semibold glyph of text would stand.
    static constexpr int pixels = 18;

    StatusGlyph(const QString& symbol, QColor colour, QWidget* parent = nullptr);

    const QString& symbol() const { return symbol_; }
    QColor colour() const { return colour_; }
    void setSymbol(const QString& symbol);
    void setColour(QColor colour);

    QSize sizeHint() const override { return {pixels, pixels}; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QString symbol_;
    QColor colour_;
};

}  // namespace pathwright::look
