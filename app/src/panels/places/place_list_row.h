// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAbstractScrollArea>
#include <QRect>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "places/places.h"

class QPainter;

namespace pathwright::app {

class AppModel;
class OpenPlace;

/// The row of one saved place, painted rather than built of widgets so that thousands stay
/// cheap: the check square in its column, the symbol mark, the name and the note.
struct PlaceListRow {
    static constexpr int height = 46;
    static constexpr int tickColumn = 34;

    /// Paints the row into `rect` (its full width and height).
    static void paint(QPainter& painter, const QRect& rect, const kit::UserPlace& place,
                      bool ticked);
    /// Whether a click at x (from the row's left edge) falls on the check square's column.
    static bool onTick(int x) { return x < tickColumn; }
};

/// The saved places in the list's order, one PlaceListRow each, with the open place's editor
/// in its slot. Only the rows in view are painted.
class PlaceRowsView : public QAbstractScrollArea {
    Q_OBJECT
  public:
    PlaceRowsView(AppModel& model, QWidget* parent = nullptr);

    /// Takes the places in their order, the ticks and the open place.
    void setRows(std::vector<kit::UserPlace> ordered, std::set<std::string> ticked,
                 std::optional<std::string> open);
    int count() const { return static_cast<int>(rows_.size()); }
    const kit::UserPlace& place(int index) const { return rows_.at(index); }
    /// The open place's editor, while one is open.
    OpenPlace* editor() const { return editor_; }
    /// Where the row starts, in the list's own coordinates.
    int rowTop(int index) const;
    int contentHeight() const;
    /// The row under a point of the viewport, if any (the editor's slot included).
    std::optional<int> rowAt(QPoint viewportPoint) const;
    /// The row's rectangle in the viewport's coordinates.
    QRect rowRect(int index) const;
    /// Rows painted by the last paint, for tests.
    int paintedRows() const { return paintedRows_; }

    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    int editorHeight() const;
    void layoutRows();

    AppModel& model_;
    std::vector<kit::UserPlace> rows_;
    std::set<std::string> ticked_;
    std::optional<int> openIndex_;
    std::optional<std::string> openID_;
    bool revealEditor_ = false;
    OpenPlace* editor_ = nullptr;
    std::optional<int> pressed_;
    int paintedRows_ = 0;
};

}  // namespace pathwright::app
