// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QMargins>
#include <QWidget>

class QVBoxLayout;

namespace pathwright::app {

/// The plan tab's invitation card: a centred column framed by a dashed rounded border, 14 pt
/// of room around the frame and a hairline along the bottom of that room.
class DashedCard : public QWidget {
  public:
    /// `inside`: the column's padding within the frame.
    DashedCard(QMargins inside, QWidget* parent = nullptr);

    /// Where the card's parts go, 7 pt apart, centred.
    QVBoxLayout* column() const { return column_; }
    /// The dashed frame's rectangle within the widget.
    QRect frameRect() const;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QVBoxLayout* column_;
};

/// A caution of the plan tab: amber ground at `opacity`, a 3 pt amber bar along the leading
/// edge, a hairline along the bottom.
class AmberNotice : public QWidget {
  public:
    AmberNotice(double opacity, QWidget* parent = nullptr);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    double opacity_;
};

}  // namespace pathwright::app
