// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/map_furniture.h"

#include <QResizeEvent>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>

#include "log/log_button.h"
#include "look/motion.h"
#include "panels/shared/view_slots.h"
#include "state/app_model.h"
#include "state/drawn_map.h"
#include "state/graph/graph.h"
#include "state/planner/planner.h"
#include "state/preview.h"
#include "window/map_style_switch.h"
#include "window/notice_card.h"

namespace pathwright::app {
namespace {

// Lays out the widgets that float over the map: a caption at the top right, the buttons at the
// bottom right, and a notice card to their left. refresh() reads the model, decides which pieces
// are wanted and rebuilds the button list. arrange() then turns that list and the progress of the
// two entrances into geometry, cuts the widget's mask to the pieces and emits arranged(). While a
// piece slides, each animation step runs arrange() again without reading the model.
constexpr int buttonGap = 14;
constexpr int stackedGap = 10;

// A piece's ideal size: it never stretches or wraps.
QSize idealSize(const QWidget* piece) {
    // A plain QWidget with no layout gives an invalid hint, so its present size stands in. The
    // maximum is applied last and wins over a larger minimum.
    QSize size = piece->sizeHint();
    if (!size.isValid()) size = piece->size();
    return size.expandedTo(piece->minimumSize()).boundedTo(piece->maximumSize());
}

}  // namespace

MapFurniture::MapFurniture(AppModel& model, bool isSnapshot, std::function<QWidget*(QWidget*)> zoom,
                           QWidget* parent)
    : QWidget(parent),
      model_(model),
      isSnapshot_(isSnapshot),
      notice_(new NoticeCard([&model] { model.setNotice(std::nullopt); }, this)),
      log_(new LogButton(
          [] {
              // The table is read at each click, so a handler set after construction is still
              // found.
              if (const auto& open = ViewSlots::table().calls.openLog) open();
          },
          this)),
      switch_(new MapStyleSwitch(
          [&model](BaseMapStyle style) { model.drawnMap().setBaseMap(style); }, this)) {
    setObjectName(QStringLiteral("mapFurniture"));
    const ViewSlots& views = ViewSlots::table();
    caption_ = ViewSlots::make(views.mapCaption, model_, this, "mapCaption");
    log_->setObjectName(QStringLiteral("logButton"));
    graph_ = ViewSlots::make(views.graphButton, model_, this, "graphButton");
    placeFilter_ = ViewSlots::make(views.placeFilter, model_, this, "placeFilter");
    makeZoom_ = std::move(zoom);
    // Both start away, as their entrances do.
    if (caption_) caption_->hide();
    // An explicit hide() keeps Qt from showing the card along with its parent, and arrange() tests
    // isHidden() to leave it out.
    notice_->hide();
    for (auto signal : {&AppModel::noticeChanged, &AppModel::changed})
        connect(&model_, signal, this, &MapFurniture::refresh);
    // Comes last because refresh() reads the slots' widgets and the zoom factory set above.
    refresh();
}

void MapFurniture::setOnline(bool online) {
    if (online == online_) return;
    online_ = online;
    refresh();
}

void MapFurniture::setDrawnMap(bool drawn) {
    if (drawn == drawnMap_) return;
    drawnMap_ = drawn;
    refresh();
}

QStringList MapFurniture::buttonNames() const {
    QStringList names;
    for (QWidget* button : buttons_) names << button->objectName();
    return names;
}

// Starts a piece's way in or out. A repeated request changes nothing, so refresh() can ask on
// every model change without restarting a running slide. The animation's handlers keep a reference
// to the entrance and the piece, so both must live as long as this widget and stay paired.
void MapFurniture::slide(Entrance& entrance, QWidget* piece, bool wanted) {
    if (wanted == entrance.wanted) return;
    entrance.wanted = wanted;
    const int duration = look::Motion::duration(300);
    if (!entrance.motion) {
        entrance.motion = new QVariantAnimation(this);
        entrance.motion->setEasingCurve(QEasingCurve::OutCubic);
        QVariantAnimation* motion = entrance.motion;
        connect(motion, &QVariantAnimation::valueChanged, this,
                [this, &entrance](const QVariant& value) {
                    entrance.shown = value.toDouble();
                    arrange();
                });
        connect(motion, &QVariantAnimation::finished, this, [this, &entrance, piece] {
            // Only a finished exit hides the piece; it has to stay visible while it slides out.
            if (!entrance.wanted) {
                piece->hide();
                arrange();
            }
        });
    }
    entrance.motion->stop();
    // Without motion the piece jumps to its end state. No arrange() is needed here, since
    // refresh() calls it after its slides.
    if (duration == 0 || isHidden()) {
        entrance.shown = wanted ? 1 : 0;
        piece->setVisible(wanted);
        return;
    }
    if (wanted) piece->show();
    // Starts from the present progress, so a reversal does not jump: a card dismissed at 0.4 runs
    // from 0.4 to 0.
    entrance.motion->setStartValue(entrance.shown);
    entrance.motion->setEndValue(wanted ? 1.0 : 0.0);
    entrance.motion->setDuration(duration);
    entrance.motion->start();
}

void MapFurniture::refresh() {
    const bool tiles = window_reads::garminTiles(model_);
    const bool garmin = model_.drawnMap().showsGarminMap(online_);
    // Any one of three reasons brings the zoom buttons: the Garmin map shows, the window is
    // offline, or it draws its own map.
    const bool drawn = garmin || !online_ || drawnMap_;
    if (caption_) slide(captionIn_, caption_, model_.previews().preview().has_value());
    const auto& notice = model_.notice();
    // With no notice the old text is kept, so a card on its way out does not go blank.
    if (notice) notice_->setNotice(*notice);
    slide(noticeIn_, notice_, notice.has_value());

    // The order of the offers below is the order of the row from left to right, and the one
    // buttonNames() reports.
    buttons_.clear();
    auto offer = [this](QWidget* button, bool shown) {
        if (!button) return;
        button->setVisible(shown);
        if (shown) buttons_.push_back(button);
    };
    offer(log_, true);
    offer(graph_, model_.graph().graphTab() && !window_reads::changing(model_));
    offer(placeFilter_, tiles && garmin);
    // Made when first wanted: the drawn map behind them is made then too.
    if (drawn && !zoom_ && makeZoom_) {
        zoom_ = makeZoom_(this);
        // Dropped after one call, so a factory that gave null is not asked again.
        makeZoom_ = nullptr;
        if (zoom_ && zoom_->objectName().isEmpty()) zoom_->setObjectName(QStringLiteral("zoom"));
    }
    offer(zoom_, drawn);
    std::optional<QString> garminName;
    if (tiles)
        if (const kit::PlanningMap* map = model_.planner().planMap())
            garminName = QString::fromStdString(map->name);
    switch_->setState(model_.drawnMap().baseMap(), garminName);
    offer(switch_, online_ && !isSnapshot_);
    arrange();
}

void MapFurniture::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    arrange();
}

void MapFurniture::arrange() {
    const int w = width();
    const int h = height();
    Resting resting;
    // The resting place follows what is wanted and ignores the slide: a caption going out has
    // none, though it is still drawn below.
    if (caption_ && captionIn_.wanted) {
        const QSize size = idealSize(caption_).boundedTo(QSize(w, h));
        resting.caption = QRect(w - size.width(), 0, size.width(), size.height());
    }
    if (caption_ && !caption_->isHidden()) {
        const QSize size = idealSize(caption_).boundedTo(QSize(w, h));
        // It comes in from the trailing edge.
        const int away =
            static_cast<int>(std::lround((1 - captionIn_.shown) * (size.width() + 18)));
        // At 200 wide and a quarter in, the caption sits 164 pixels to the right of its place
        // (0.75 × 218, rounded); at 0 it is wholly past the edge.
        caption_->setGeometry(w - size.width() + away, 0, size.width(), size.height());
    }
    int rowWidth = 0;
    int rowHeight = 0;
    for (QWidget* b : buttons_) {
        // The gap counts from the second button on: widths 30, 30 and 100 make 160 + 2 × 14 = 188.
        rowWidth += idealSize(b).width() + (rowWidth ? buttonGap : 0);
        rowHeight = std::max(rowHeight, idealSize(b).height());
    }
    const bool noticeShown = !notice_->isHidden();
    stacked_ = rowWidth > w;
    int left = w;
    if (!stacked_) {
        int x = w - rowWidth;
        left = x;
        for (QWidget* b : buttons_) {
            const QSize s = idealSize(b);
            b->setGeometry(x, h - s.height(), s.width(), s.height());
            x += s.width() + buttonGap;
        }
    } else {
        int y = h;
        int widest = 0;
        // Built from the bottom up in reverse, so the first button ends on top and the last in the
        // corner.
        for (auto it = buttons_.rbegin(); it != buttons_.rend(); ++it) {
            const QSize s = idealSize(*it);
            y -= s.height();
            (*it)->setGeometry(w - s.width(), y, s.width(), s.height());
            y -= stackedGap;
            widest = std::max(widest, s.width());
        }
        left = w - widest;
    }
    if (noticeShown) {
        // The room is also the card's right edge. With the buttons starting at 400 it is 386, and
        // a card 300 wide lies from 86 to 386.
        const int room = std::max(0, left - (buttons_.empty() ? 0 : buttonGap));
        const int cardWidth = std::min({NoticeCard::widest, room, notice_->sizeHint().width()});
        const int cardHeight = notice_->heightForWidth(cardWidth);
        // It comes in from the bottom edge.
        const int away = static_cast<int>(std::lround((1 - noticeIn_.shown) * (cardHeight + 18)));
        notice_->setGeometry(room - cardWidth, h - cardHeight + away, cardWidth, cardHeight);
    }
    if (noticeIn_.wanted) {
        const int room = std::max(0, left - (buttons_.empty() ? 0 : buttonGap));
        const int cardWidth = std::min({NoticeCard::widest, room, notice_->sizeHint().width()});
        const int cardHeight = notice_->heightForWidth(cardWidth);
        resting.bottom.emplace_back(room - cardWidth, h - cardHeight, cardWidth, cardHeight);
    }
    for (QWidget* b : buttons_) resting.bottom.push_back(b->geometry());
    // Compared before resting_ is replaced. A piece can become wanted before it has moved, so
    // arranged() may be due even when the drawn region is the same.
    const bool restingMoved = resting != resting_;
    resting_ = std::move(resting);
    const QRegion drawn = drawnRegion();
    if (drawn == shownRegion_) {
        if (restingMoved) emit arranged();
        return;
    }
    shownRegion_ = drawn;
    // Qt takes an empty region as no mask at all, which would let the whole widget catch clicks;
    // one pixel stands in for it.
    setMask(drawn.isEmpty() ? QRegion(0, 0, 1, 1) : drawn);
    emit arranged();
}

// isHidden() asks about the child's own state, so the region is right even before the window is on
// the screen.
QRegion MapFurniture::drawnRegion() const {
    QRegion region;
    for (QWidget* child : {caption_, static_cast<QWidget*>(notice_)})
        if (child && !child->isHidden()) region += child->geometry();
    for (QWidget* b : buttons_) region += b->geometry();
    return region;
}

// geometry() includes the slide, so the card's shadow travels with it.
std::vector<MapFurniture::Shadowed> MapFurniture::shadows() const {
    std::vector<Shadowed> out;
    if (!notice_->isHidden()) out.push_back({notice_->geometry(), 4, 12, 0.4, {0, 5}});
    if (!switch_->isHidden()) out.push_back({switch_->geometry(), 0, 8, 0.35, {0, 3}});
    return out;
}

}  // namespace pathwright::app
