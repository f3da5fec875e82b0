// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QString>
#include <QVBoxLayout>
#include <QWidget>
#include <string>

namespace pathwright::app::edit_parts {

/// The text as Qt shows it.
inline QString qt(const std::string& text) { return QString::fromStdString(text); }
/// A label in the font and colour; wrapped over as many lines as it needs when asked.
QLabel* label(const QString& text, const QFont& font, QColor colour, QWidget* parent,
              bool wrap = false);
/// The dark amber of warning headings.
QColor darkAmber();

/// The dark band over a sheet: one text at the left, one at the right.
class Band : public QWidget {
    Q_OBJECT
  public:
    explicit Band(QWidget* parent = nullptr);
    void setTexts(const QString& left, const QString& right);
    const QString& left() const { return left_; }
    const QString& right() const { return right_; }
    QSize sizeHint() const override { return {200, 32}; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QString left_, right_;
};

/// The amber box of a warning or a question, with a bar along its left edge; its column holds
/// what the caller puts in.
class WarningBox : public QWidget {
    Q_OBJECT
  public:
    explicit WarningBox(QWidget* parent = nullptr);
    QVBoxLayout* column() const { return column_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QVBoxLayout* column_;
};

/// The plain one-line name field of the footers.
class NameField : public QLineEdit {
    Q_OBJECT
  public:
    explicit NameField(QWidget* parent = nullptr);
    /// Shows the text without moving the cursor of a field being typed in.
    void show(const QString& text);
};

/// "NAME" and its field.
class NameRow : public QWidget {
    Q_OBJECT
  public:
    explicit NameRow(QWidget* parent = nullptr);
    NameField* field() const { return field_; }

  private:
    NameField* field_;
};

/// The big save button: signal while it can save, faint ink while it cannot; its title
/// shrinks to 0.7 of its size to stay on one line.
class SaveButton : public QAbstractButton {
    Q_OBJECT
  public:
    explicit SaveButton(QWidget* parent = nullptr);
    bool hovering() const { return hovering_; }
    QSize sizeHint() const override { return {200, 46}; }
    QSize minimumSizeHint() const override { return {60, 46}; }
    /// The title's point size as drawn at the present width.
    double drawnPixels() const;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

  private:
    bool hovering_ = false;
};

}  // namespace pathwright::app::edit_parts
