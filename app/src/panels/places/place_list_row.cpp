// SPDX-License-Identifier: GPL-3.0-or-later
#include "panels/places/place_list_row.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>

#include "look/controls.h"
#include "look/theme.h"
#include "look/type.h"
#include "map/marks/place_symbol_mark.h"
#include "panels/places/open_place.h"
#include "state/app_model.h"
#include "state/places.h"

namespace pathwright::app {

using look::Face;
using look::Theme;

namespace {

// Paints saved places as fixed-height rows in a scroll area and sets one real widget, the open
// place's editor, into the row it replaces. setRows takes the data, turns the open id into an
// index, makes or updates the editor and ends in layoutRows, which sets the scroll range and the
// editor's position. Row positions are worked out, not stored: rowTop, rowRect and rowAt all allow
// for the editor's extra height and must change together. A click writes nothing here; it goes to
// SavedPlaces.
const QFont& nameFont() {
    static const QFont font = look::faceFont(Face::DemiBold, 13.5);
    return font;
}

const QFont& noteFont() {
    // Made on the first call, when a row is painted and the application exists, then shared by
    // later rows.
    static const QFont font = look::faceFont(Face::Regular, 11.5);
    return font;
}

}  // namespace

void PlaceListRow::paint(QPainter& painter, const QRect& rect, const kit::UserPlace& place,
                         bool ticked) {
    // Everything in the row is centred on this line. Across, with rect.left() at 0: the 15 px box
    // starts at (34 - 15) / 2 = 9.5, the mark is placed at 46 and the text starts at 68.
    const double middle = rect.top() + rect.height() / 2.0;
    look::CheckSquare::paintBox(
        painter, QRectF(rect.left() + (tickColumn - 15) / 2.0, middle - 7.5, 15, 15), ticked);
    places::PlaceSymbolMark{QString::fromStdString(place.symbol), 24, false}.paint(
        painter, QPointF(rect.left() + tickColumn + 12, middle));
    const int textLeft = rect.left() + tickColumn + 24 + 10;
    // A rect 360 px wide from 0 has right() 359, which leaves 359 - 12 - 68 = 279 px for text. A
    // very narrow view would go negative without the max.
    const int textWidth = std::max(0, rect.right() - 12 - textLeft);
    const QFontMetrics nameMetrics(nameFont());
    const QString name =
        nameMetrics.elidedText(QString::fromStdString(place.name), Qt::ElideRight, textWidth);
    const bool hasNote = !place.note.empty();
    const QFontMetrics noteMetrics(noteFont());
    // Name and note are centred as one block with 1 px between them; without a note the name alone
    // is centred.
    const int block = nameMetrics.height() + (hasNote ? 1 + noteMetrics.height() : 0);
    int top = static_cast<int>(middle - block / 2.0);
    painter.setFont(nameFont());
    painter.setPen(Theme::ink());
    painter.drawText(QRect(textLeft, top, textWidth, nameMetrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, name);
    if (hasNote) {
        top += nameMetrics.height() + 1;
        // A note's line ends would make a second line: the row shows one.
        QString note = QString::fromStdString(place.note);
        note.replace(QLatin1Char('\n'), QLatin1Char(' '));
        painter.setFont(noteFont());
        painter.setPen(Theme::inkSoft());
        painter.drawText(QRect(textLeft, top, textWidth, noteMetrics.height()),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                         noteMetrics.elidedText(note, Qt::ElideRight, textWidth));
    }
    painter.fillRect(QRect(rect.left(), rect.bottom(), rect.width(), 1), Theme::rule());
}

PlaceRowsView::PlaceRowsView(AppModel& model, QWidget* parent)
    : QAbstractScrollArea(parent), model_(model) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    viewport()->setCursor(Qt::PointingHandCursor);
    verticalScrollBar()->setSingleStep(PlaceListRow::height / 2);
}

// An open id that is not among the places counts as none open, so its editor goes away.
void PlaceRowsView::setRows(std::vector<kit::UserPlace> ordered, std::set<std::string> ticked,
                            std::optional<std::string> open) {
    rows_ = std::move(ordered);
    ticked_ = std::move(ticked);
    openIndex_.reset();
    if (open) {
        const auto it = std::find_if(rows_.begin(), rows_.end(),
                                     [&](const kit::UserPlace& p) { return p.id == *open; });
        if (it != rows_.end()) openIndex_ = static_cast<int>(it - rows_.begin());
    }
    const std::optional<std::string> openID =
        openIndex_ ? std::optional(rows_[*openIndex_].id) : std::nullopt;
    // Ids are compared, not indexes: when sorting moves the open place, its editor and any unsaved
    // typing stay.
    if (openID != openID_) {
        // A place opened anew gets a fresh editor, its fields filled from the place.
        if (editor_) editor_->deleteLater();
        // deleteLater keeps the old editor alive until the event loop runs, so the pointer is
        // cleared at once and nothing below uses it.
        editor_ = nullptr;
        openID_ = openID;
        if (openIndex_) {
            editor_ = new OpenPlace(model_, rows_[*openIndex_], viewport());
            editor_->installEventFilter(this);
            editor_->show();
            revealEditor_ = true;
        }
    } else if (editor_ && openIndex_) {
        editor_->setPlace(rows_[*openIndex_]);
    }
    layoutRows();
    updateGeometry();
    viewport()->update();
}

int PlaceRowsView::editorHeight() const {
    if (!editor_) return PlaceListRow::height;
    return std::max(PlaceListRow::height, editor_->heightForWidth(viewport()->width()));
}

// With row 2 open and an editor of 200 px, row 2 starts at 92 and row 3 at 3 * 46 + 154 = 292. An
// index equal to count() is allowed and gives the end of the content.
int PlaceRowsView::rowTop(int index) const {
    int top = index * PlaceListRow::height;
    if (openIndex_ && index > *openIndex_) top += editorHeight() - PlaceListRow::height;
    return top;
}

int PlaceRowsView::contentHeight() const { return rowTop(count()); }

QRect PlaceRowsView::rowRect(int index) const {
    const int h = openIndex_ && index == *openIndex_ ? editorHeight() : PlaceListRow::height;
    return {0, rowTop(index) - verticalScrollBar()->value(), viewport()->width(), h};
}

std::optional<int> PlaceRowsView::rowAt(QPoint point) const {
    const int y = point.y() + verticalScrollBar()->value();
    if (y < 0 || y >= contentHeight()) return std::nullopt;
    int index = y / PlaceListRow::height;
    // The plain division is only right down to the open row's top. With row 2 open at 200 px, y =
    // 250 gives 5, but lies 42 px above row 3's top at 292, so it is row 2; y = 300 lies 8 px
    // below that top, so it is row 3.
    if (openIndex_ && index > *openIndex_) {
        const int below = y - rowTop(*openIndex_ + 1);
        index = below < 0 ? *openIndex_ : *openIndex_ + 1 + below / PlaceListRow::height;
    }
    if (index < 0 || index >= count()) return std::nullopt;
    return index;
}

void PlaceRowsView::layoutRows() {
    QScrollBar* bar = verticalScrollBar();
    const int shown = viewport()->height();
    bar->setPageStep(shown);
    // The range comes before the reveal below, because setValue clamps to it.
    bar->setRange(0, std::max(0, contentHeight() - shown));
    // A place opened anew comes into view whole (its top first when it is taller than the
    // list), once the list has a height to show it in.
    if (revealEditor_ && editor_ && openIndex_ && shown > PlaceListRow::height) {
        // Cleared so that later layouts, such as the editor growing, leave the scroll position
        // alone.
        revealEditor_ = false;
        const int top = rowTop(*openIndex_);
        const int bottom = top + editorHeight();
        int value = bar->value();
        // With 300 px shown from 0 and an editor from 230 to 430, the value becomes 130. An editor
        // ending at 630 would give 330, past its top, so the next line takes it back to 230.
        if (bottom > value + shown) value = bottom - shown;
        if (top < value) value = top;
        bar->setValue(value);
    }
    // Needed even when the value did not change, since scrollContentsBy only runs on a scroll.
    if (editor_ && openIndex_) editor_->setGeometry(rowRect(*openIndex_));
}

QSize PlaceRowsView::sizeHint() const {
    return {360, std::min(contentHeight(), 12 * PlaceListRow::height)};
}

void PlaceRowsView::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    const QRect dirty = event->rect();
    paintedRows_ = 0;
    // Empty when the area to repaint starts below the last row, or there are no rows.
    const auto first = rowAt(QPoint(0, std::max(0, dirty.top())));
    if (!first) return;
    for (int i = *first; i < count(); ++i) {
        const QRect r = rowRect(i);
        if (r.top() > dirty.bottom()) break;
        // The editor is a child widget that covers this slot and paints itself.
        if (openIndex_ && i == *openIndex_) continue;
        PlaceListRow::paint(painter, r, rows_[i], ticked_.contains(rows_[i].id));
        ++paintedRows_;
    }
}

void PlaceRowsView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    layoutRows();
}

// The rows are not widgets, so nothing is shifted: the editor is moved by hand and the whole
// viewport is painted again.
void PlaceRowsView::scrollContentsBy(int, int) {
    if (editor_ && openIndex_) editor_->setGeometry(rowRect(*openIndex_));
    viewport()->update();
}

void PlaceRowsView::mousePressEvent(QMouseEvent* event) {
    pressed_ =
        event->button() == Qt::LeftButton ? rowAt(event->position().toPoint()) : std::nullopt;
}

void PlaceRowsView::mouseReleaseEvent(QMouseEvent* event) {
    // The press is forgotten on any release, so it cannot pair with a later one.
    const auto pressed = std::exchange(pressed_, std::nullopt);
    if (event->button() != Qt::LeftButton || !pressed) return;
    const auto at = rowAt(event->position().toPoint());
    // Press and release must meet on the same row, so dragging off cancels the click. The editor's
    // slot does not react.
    if (at != pressed || (openIndex_ && *at == *openIndex_)) return;
    // A copy, because the calls below change the model and may lead to setRows replacing rows_.
    const std::string id = rows_[*at].id;
    if (PlaceListRow::onTick(event->position().toPoint().x()))
        SavedPlaces(model_).togglePlaceTick(id);
    else
        SavedPlaces(model_).openPlace(id);
}

bool PlaceRowsView::eventFilter(QObject* watched, QEvent* event) {
    // The editor grows and shrinks with its picker: the rows below move with it.
    if (watched == editor_ && event->type() == QEvent::LayoutRequest) {
        // The event is only observed and still passed on, so the editor does its own layout as
        // well.
        layoutRows();
        viewport()->update();
    }
    return QAbstractScrollArea::eventFilter(watched, event);
}

}  // namespace pathwright::app
