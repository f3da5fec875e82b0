// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAbstractButton>
#include <QLineEdit>
#include <QString>
#include <QWidget>
#include <functional>

class QLabel;

namespace pathwright::look {
class OutlineButton;
}

namespace pathwright::app {

/// A one-line text field of a sheet: no frame of the desktop's, a thin ink border on a pale
/// ground, the prompt greyed while it is empty.
class SheetField : public QLineEdit {
  public:
    explicit SheetField(const QString& prompt, QWidget* parent = nullptr);

  protected:
    void paintEvent(QPaintEvent* event) override;
};

/// A value between a minus and a plus button; the caller steps, clamps and formats it.
class SheetStepper : public QWidget {
    Q_OBJECT
  public:
    SheetStepper(const QString& value, QWidget* parent = nullptr);
    void setValue(const QString& value);
    QString value() const;
    look::OutlineButton* downButton() const { return down_; }
    look::OutlineButton* upButton() const { return up_; }

  signals:
    void down();
    void up();

  private:
    look::OutlineButton* down_;
    QLabel* value_;
    look::OutlineButton* up_;
};

/// The choice of the faster or the shorter way, as two halves of one framed row.
class FastestOrShortest : public QWidget {
    Q_OBJECT
  public:
    explicit FastestOrShortest(bool shorter, QWidget* parent = nullptr);
    bool shorter() const { return shorter_; }
    void setShorter(bool shorter);
    QAbstractButton* fastestHalf() const { return fastest_; }
    QAbstractButton* shortestHalf() const { return shortest_; }

  signals:
    /// A click on a half, even the chosen one: false for the faster way.
    void choose(bool shorter);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    bool shorter_;
    QAbstractButton* fastest_;
    QAbstractButton* shortest_;
};

}  // namespace pathwright::app
