// SPDX-License-Identifier: GPL-3.0-or-later
#include "look/roadbook_list.h"

#include <QElapsedTimer>
#include <QResizeEvent>
#include <QScrollBar>
#include <algorithm>
#include <memory>

#include "look/keyed_rows.h"

namespace pathwright::look {
namespace {

// How long one idle slice measures rows, well inside a frame.
constexpr qint64 sliceNanoseconds = 4'000'000;

}  // namespace

RoadbookList::RoadbookList(QWidget* parent) : QAbstractScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(RoadbookRow::minimumHeight / 2);
    idle_.setSingleShot(true);
    // An interval of 0 fires once the event loop has handled its waiting events; measureSlice
    // starts the timer again while rows remain.
    idle_.setInterval(0);
    connect(&idle_, &QTimer::timeout, this, &RoadbookList::measureSlice);
}

RoadbookList::~RoadbookList() = default;

void RoadbookList::setRows(std::vector<RoadbookRow::Fields> rows) {
    // A build that takes nothing: every row retires.
    built_.keepTaken();
    fields_ = std::move(rows);
    heights_.assign(fields_.size(), 0);
    known_ = 0;
    unknown_ = count();
    nextToMeasure_ = 0;
    firstShown_ = 0;
    // This reaches place() through scrollContentsBy only if the value changes, hence the call
    // below. The heights and counters must be reset before it.
    verticalScrollBar()->setValue(0);
    place();
}

void RoadbookList::setFields(int index, RoadbookRow::Fields fields) {
    fields_.at(index) = std::move(fields);
    if (RoadbookRow* shown = row(index)) shown->setFields(fields_[index]);
    // The row counts as unmeasured again and the measuring position moves back to it. With heights
    // 70 and 90, changing row 1 takes known_ from 160 to 70 and unknown_ from 0 to 1.
    if (heights_[index] != 0) {
        known_ -= heights_[index];
        heights_[index] = 0;
        ++unknown_;
        nextToMeasure_ = std::min(nextToMeasure_, static_cast<std::size_t>(index));
    }
    place();
    if (unknown_ > 0) idle_.start();
}

RoadbookRow* RoadbookList::row(int index) const { return built_.find(index); }

int RoadbookList::heightOf(int index) const {
    return heights_[index] != 0 ? heights_[index] : RoadbookRow::minimumHeight;
}

// Adds up measured and estimated heights from the first row on; an index past the end gives the
// content height.
int RoadbookList::rowTop(int index) const {
    int top = 0;
    for (int i = 0; i < std::min(index, count()); ++i) top += heightOf(i);
    return top;
}

// Keeps known_ and unknown_ in step with heights_: a first measurement takes the row out of
// unknown_, a later one replaces its old share of known_.
void RoadbookList::setHeight(int index, int height) {
    if (heights_[index] == 0)
        --unknown_;
    else
        known_ -= heights_[index];
    heights_[index] = height;
    known_ += height;
}

void RoadbookList::measure(int index) {
    // width_ stays negative until place() first runs on a visible list, and no height can be
    // measured before that.
    if (width_ < 0 || heights_[index] != 0) return;
    if (RoadbookRow* shown = row(index)) return setHeight(index, shown->heightForWidth(width_));
    // A row never shown is measured without a widget of its own in the list.
    const RoadbookRow measuring(fields_[index]);
    // At least 1, because a stored 0 means not measured.
    setHeight(index, std::max(1, measuring.heightForWidth(width_)));
}

void RoadbookList::place() {
    // Changing the bar's range below can change its value and come back here through
    // scrollContentsBy; placing_ turns that nested call away. A hidden list is placed by
    // showEvent.
    if (placing_ || !isVisible()) return;
    placing_ = true;
    const int width = viewport()->width();
    const int seen = viewport()->height();
    if (width != width_) {
        width_ = width;
        std::fill(heights_.begin(), heights_.end(), 0);
        known_ = 0;
        unknown_ = count();
        nextToMeasure_ = 0;
    }
    QScrollBar* bar = verticalScrollBar();
    const int offset = bar->value();
    int index = 0;
    int top = 0;
    // Skips the rows that end at or above the offset. With heights 50, 80 and 60 and an offset of
    // 60, row 0 is skipped, row 1 is the first shown and its widget goes to y = -10.
    for (; index < count() && top + heightOf(index) <= offset; ++index) top += heightOf(index);
    firstShown_ = index;
    for (; index < count() && top < offset + seen; ++index) {
        // Measured before it is placed, so the next row's top rests on a true height.
        measure(index);
        const auto make = [&] {
            auto* made = new RoadbookRow(fields_[index], nullptr, viewport());
            made->show();
            return made;
        };
        RoadbookRow* shown = built_.take(index, make).row;
        shown->setGeometry(0, top - offset, width, heights_[index]);
        top += heights_[index];
    }
    built_.keepTaken([&](int at, RoadbookRow* left) {
        if (!left->editing()) return false;
        // Out of view, the rename field stays open with its text.
        left->setGeometry(0, rowTop(at) - offset, width, heightOf(at));
        return true;
    });
    bar->setPageStep(seen);
    bar->setRange(0, std::max(0, contentHeight() - seen));
    placing_ = false;
    // The new range may have clamped the value while placing_ was set, so the rows are laid out
    // again at the new offset.
    if (bar->value() != offset) place();
}

void RoadbookList::measureSlice() {
    if (width_ < 0) return;
    QElapsedTimer clock;
    clock.start();
    int shift = 0;
    // The clock is read between rows, so a single slow row can run past the slice.
    for (; nextToMeasure_ < heights_.size() && clock.nsecsElapsed() < sliceNanoseconds;
         ++nextToMeasure_) {
        const int index = static_cast<int>(nextToMeasure_);
        if (heights_[index] != 0) continue;
        const int before = heightOf(index);
        measure(index);
        // If a row above the view counted as 40 and measures 64, shift grows by 24 and the bar
        // moves on by as much.
        if (index < firstShown_) shift += heights_[index] - before;
    }
    // Rows above the view that turn out taller or shorter must not move what is in view.
    QScrollBar* bar = verticalScrollBar();
    placing_ = true;
    // The range comes first, since setValue would clamp the shifted value to the old one.
    bar->setRange(0, std::max(0, contentHeight() - viewport()->height()));
    bar->setValue(bar->value() + shift);
    placing_ = false;
    place();
    if (unknown_ > 0 && nextToMeasure_ < heights_.size()) idle_.start();
}

void RoadbookList::scrollTo(int index) {
    if (index < 0 || index >= count()) return;
    measure(index);
    const int top = rowTop(index);
    const int bottom = top + heightOf(index);
    QScrollBar* bar = verticalScrollBar();
    const int seen = viewport()->height();
    // A row that is already wholly in view moves nothing.
    if (top < bar->value()) {
        bar->setValue(top);
    } else if (bottom > bar->value() + seen) {
        // The rows that will stand above it in view are measured first, or their true heights
        // would push it out of the bottom again.
        int above = heightOf(index);
        for (int i = index - 1; i >= 0 && above < seen; --i) {
            measure(i);
            above += heightOf(i);
        }
        const int end = rowTop(index) + heightOf(index);
        // Measuring has changed the content height, so the range is renewed before the value: a
        // row ending at 900 in a view of 400 scrolls to 500.
        bar->setRange(0, std::max(0, contentHeight() - seen));
        bar->setValue(end - seen);
    }
}

void RoadbookList::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    place();
}

void RoadbookList::showEvent(QShowEvent* event) {
    QAbstractScrollArea::showEvent(event);
    place();
}

// Rather than shifting pixels, each scroll lays the rows out again at the bar's new value.
void RoadbookList::scrollContentsBy(int, int) { place(); }

bool RoadbookList::viewportEvent(QEvent* event) {
    // The rows out of view are measured once the rows in view are on screen, not before.
    if (event->type() == QEvent::Paint && unknown_ > 0 && !idle_.isActive()) idle_.start();
    return QAbstractScrollArea::viewportEvent(event);
}

}  // namespace pathwright::look
