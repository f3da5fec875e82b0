// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLabel>
#include <QPushButton>
#include <QString>
#include <QWidget>

class QVBoxLayout;

namespace pathwright::app {

/// The frame of the plan tab's sheets: the wordmark and `label` over an ink rule, then the
/// sheet's own rows, on paper, at a fixed width, in the light look whatever the desktop's.
class PlanSheet : public QWidget {
  public:
    PlanSheet(const QString& label, int width, QWidget* parent = nullptr);

    /// Where the sheet's rows go, top to bottom, aligned to the leading edge.
    QVBoxLayout* content() const { return content_; }
    /// Room for the content: the width less the side paddings.
    static int contentWidth(int width) { return width - 2 * side; }

    static constexpr int side = 28;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QVBoxLayout* content_;
};

/// A field heading of a sheet, in capitals as the caller gives it.
class SheetLabel : public QLabel {
  public:
    explicit SheetLabel(const QString& text, QWidget* parent = nullptr);
};

/// A large button at the foot of a sheet: white on signal when `filled`, else ink in an ink
/// frame. The filled one is the dialog's default (Return); none is chosen by focus.
class SheetBigButton : public QPushButton {
  public:
    SheetBigButton(const QString& title, bool filled, QWidget* parent = nullptr);
    bool filled() const { return filled_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    bool filled_;
};

}  // namespace pathwright::app
