// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QPainter>
#include <QString>
#include <QWidget>

class QLabel;

namespace pathwright::look {

/// A self-painting button that knows whether the pointer is over it, with a tracked capital
/// title; the base of the look's two text buttons.
class HoverButton : public QAbstractButton {
    Q_OBJECT
  public:
    bool hovering() const { return hovering_; }
    QSize minimumSizeHint() const override { return sizeHint(); }

  protected:
    HoverButton(const QString& title, double titlePixels, QWidget* parent);
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    /// The colour for the state: faint ink while disabled, else `hovered` or `normal`.
    QColor stateColour(QColor normal, QColor hovered) const;
    int titleWidth() const;

  private:
    bool hovering_ = false;
    mutable QString measuredTitle_;
    mutable QFont measuredFont_;
    mutable int measuredWidth_ = 0;
};

/// A square-cornered dark button with a capital title: ink, signal under the pointer. The
/// title is shown as given; callers pass capitals.
class InkButton : public HoverButton {
    Q_OBJECT
  public:
    explicit InkButton(const QString& title, QWidget* parent = nullptr);
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
};

/// The plan tab's secondary button: a capital title in a thin ink frame, filled with ink (the
/// title in paper) under the pointer. It has no disabled look of its own; a caller that
/// disables it lowers its opacity.
class OutlineButton : public HoverButton {
    Q_OBJECT
  public:
    explicit OutlineButton(const QString& title, QWidget* parent = nullptr);
    QSize sizeHint() const override;

    /// Draws a face of this look in `rect`: paper on ink when `filled`, else ink on clear.
    static void paintFace(QPainter& painter, const QRect& rect, const QString& title,
                          const QFont& font, bool filled);
    /// The title font of the face.
    static const QFont& titleFont();
    /// The face's size for a title.
    static QSize faceSize(const QString& title);

  protected:
    void paintEvent(QPaintEvent* event) override;
};

/// A title with no box: soft ink, signal under the pointer.
class PlainLabelButton : public HoverButton {
    Q_OBJECT
  public:
    explicit PlainLabelButton(const QString& title, QWidget* parent = nullptr);
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
};

/// A 15 × 15 tick box in a 27 × 27 widget, all of which takes the click. It shows what the
/// caller sets; a click only emits clicked(), and the caller decides the next isOn.
class CheckSquare : public QAbstractButton {
    Q_OBJECT
  public:
    static constexpr int box = 15;
    static constexpr int margin = 6;

    explicit CheckSquare(bool isOn = false, QWidget* parent = nullptr);

    bool isOn() const { return isOn_; }
    void setIsOn(bool on);
    QSize sizeHint() const override { return {box + 2 * margin, box + 2 * margin}; }

    /// Where the box itself stands inside the widget.
    static QRectF boxRect() { return {margin, margin, box, box}; }
    /// Draws the box, ticked or not, in `square` (15 × 15), for rows that paint their own.
    static void paintBox(QPainter& painter, const QRectF& square, bool on);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    bool isOn_;
};

/// A label in a font and colour of the look that shows its text as it is: names from files, maps
/// and the user are never read as markup.
QLabel* plainLabel(const QString& text, const QFont& font, QColor colour, QWidget* parent);

/// Shows or hides the widget; a child not hidden is left to show with its parent, since showing
/// it before the window is laid out lays it out (and measures its texts) at a size of no use.
void setShown(QWidget* widget, bool shown);

/// A quiet one-line note standing in a list (where a list is empty): soft ink, wrapping when
/// it must, with a hairline along its bottom.
class QuietLine : public QWidget {
  public:
    explicit QuietLine(const QString& text, QWidget* parent = nullptr);

    const QString& text() const { return text_; }
    void setText(const QString& text);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QString text_;
};

}  // namespace pathwright::look
