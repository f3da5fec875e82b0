// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>
#include <optional>

namespace pathwright::app::roadbook {

/// One line of text in a face and colour, cut with an ellipsis when it does not fit (at the end,
/// or in the middle for paths); it asks for the width of its whole text.
class TextLine : public QWidget {
  public:
    TextLine(QFont font, QColor colour, QWidget* parent = nullptr,
             Qt::TextElideMode elide = Qt::ElideRight);

    const QString& text() const { return text_; }
    void setText(const QString& text);
    void setColour(QColor colour);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QFont font_;
    QColor colour_;
    Qt::TextElideMode elide_;
    QString text_;
    mutable std::optional<QSize> measured_;
};

}  // namespace pathwright::app::roadbook
