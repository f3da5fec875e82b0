// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAbstractButton>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "state/edit/edit_records.h"

class QLabel;
class QVBoxLayout;

namespace pathwright::app {

class AppModel;
class TrackEditing;
class PointSheet;
namespace edit_parts {
class Band;
class NameField;
}  // namespace edit_parts

/// A 20 × 20 square with a bold symbol, filled with ink under the pointer; never disabled.
class StepButton : public QAbstractButton {
    Q_OBJECT
  public:
    explicit StepButton(const QString& symbol, QWidget* parent = nullptr);
    bool hovering() const { return hovering_; }
    QSize sizeHint() const override { return {20, 20}; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

  private:
    bool hovering_ = false;
};

/// One row of the change sheet: the tag, the title (a name field for a split part), the
/// stretch's length; a cut row is faint and struck through.
class ChangeRow : public QWidget {
    Q_OBJECT
  public:
    ChangeRow(AppModel& model, std::optional<std::int64_t> part, QWidget* parent = nullptr);
    void set(const kit::TrackEdit::Row& row, TrackChange::Kind kind);
    const kit::TrackEdit::Row& row() const { return row_; }
    /// The split part's name field; null for a trim or a join.
    edit_parts::NameField* nameField() const { return field_; }
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    AppModel& model_;
    TrackEditing& edits_;
    std::optional<std::int64_t> part_;
    kit::TrackEdit::Row row_;
    TrackChange::Kind kind_ = TrackChange::Kind::trim;
    edit_parts::NameField* field_ = nullptr;
};

/// The body of the panel while a change or a point edit is open: the point sheet during a
/// point edit, else the core's band and rows with the step block or the join's figures.
class ChangeSheet : public QWidget {
    Q_OBJECT
  public:
    ChangeSheet(AppModel& model, QWidget* parent = nullptr);

    const std::vector<ChangeRow*>& rows() const { return rows_; }
    /// The break lines' texts shown, after the row at the same place.
    std::vector<QString> breaksShown() const;
    /// The step buttons of the mark with this title ("START", "END", "CUT AT"): −, +.
    std::pair<StepButton*, StepButton*> steps(const QString& mark) const;
    PointSheet* pointSheet() const { return pointSheet_; }
    edit_parts::Band* band() const { return band_; }
    /// The join's figures as shown (value, unit).
    std::vector<std::pair<QString, QString>> figuresShown() const;
    /// The change's content is shown (the band, rows and block).
    bool showsChange() const;

  private:
    void refresh();
    void build(const TrackChange& change);

    AppModel& model_;
    TrackEditing& edits_;
    QVBoxLayout* column_;
    PointSheet* pointSheet_ = nullptr;
    QWidget* change_ = nullptr;
    edit_parts::Band* band_ = nullptr;
    std::vector<ChangeRow*> rows_;
    std::vector<QLabel*> breaks_;
    struct Mark {
        QString title;
        StepButton* minus;
        StepButton* plus;
    };
    std::vector<Mark> marks_;
    QWidget* figures_ = nullptr;
    /// What the built content was made for: kind and the number of rows.
    std::optional<std::pair<TrackChange::Kind, std::size_t>> built_;
};

}  // namespace pathwright::app
