// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>

namespace pathwright::app::tosend {

/// One line of text that shrinks its font down to 70 % of its size to fit its width before it
/// is elided. It takes no mouse events, so the bar under it keeps its clicks and hover.
class FittedLabel : public QWidget {
  public:
    static constexpr double smallest = 0.7;

    FittedLabel(const QFont& font, QWidget* parent = nullptr);

    void setText(const QString& text);
    const QString& text() const { return text_; }
    void setColour(QColor colour);
    void setAlignment(Qt::Alignment alignment);

    /// The scale of the font and the text as drawn at this width.
    struct Fit {
        double scale = 1;
        QString shown;
    };
    Fit fit(int width) const;
    static Fit fit(const QFont& font, const QString& text, int width);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QFont font_;
    QString text_;
    QColor colour_;
    Qt::Alignment alignment_ = Qt::AlignCenter;
};

}  // namespace pathwright::app::tosend
