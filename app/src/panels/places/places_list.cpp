// SPDX-License-Identifier: GPL-3.0-or-later
#include "panels/places/places_list.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "look/controls.h"
#include "look/theme.h"
#include "look/type.h"
#include "panels/places/place_list_row.h"
#include "panels/places/place_search.h"
#include "panels/shared/gpx_save_block.h"
#include "panels/shared/list_notice.h"
#include "panels/shared/view_slots.h"
#include "state/app_model.h"
#include "state/drawn_map.h"
#include "state/history/history_keeper.h"
#include "state/places.h"

namespace pathwright::app {

using look::Face;
using look::Theme;

namespace {

// Builds the places face as one column of widgets and shows or hides them to suit the model. The
// constructor makes every part once; refresh then runs on each AppModel::changed signal, reads the
// drawn map's state and sets texts, visibility and rows from it. Clicks go to SavedPlaces or the
// history keeper instead of altering the widgets, so what they change comes back through refresh.
// The empty state and the rows share one place in the column, and refresh shows one of the two.
QLabel* wrapped(const QString& text, const QFont& font, QColor colour, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    l->setFont(font);
    QPalette palette = l->palette();
    palette.setColor(QPalette::WindowText, colour);
    l->setPalette(palette);
    return l;
}

// The header's ground and hairline.
class PlacesHeader : public QWidget {
  public:
    using QWidget::QWidget;

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // The shade is translucent, so the widget's own background shows through and affects the
        // final colour.
        painter.fillRect(rect(), Theme::withAlpha(Theme::paperShade(), 0.6f));
        // The hairline fills the bottom pixel row. The header's layout keeps a bottom margin of 1,
        // so labels and buttons stay off it.
        painter.fillRect(QRect(0, height() - 1, width(), 1), Theme::rule());
    }
};

}  // namespace

// Ticks take precedence over the plain count, so one ticked place out of one reads "1 OF 1
// TICKED", not "1 PLACE". With no places at all the last line gives "0 PLACES".
QString PlacesList::countText(std::size_t ticked, std::size_t places) {
    if (ticked > 0) return QStringLiteral("%1 OF %2 TICKED").arg(ticked).arg(places);
    if (places == 1) return QStringLiteral("1 PLACE");
    return QStringLiteral("%1 PLACES").arg(places);
}

PlacesList::PlacesList(AppModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    search_ = new PlaceSearch(model_, this);
    column->addWidget(search_);

    header_ = new PlacesHeader(this);
    header_->setFixedHeight(28);
    auto* head = new QHBoxLayout(header_);
    head->setContentsMargins(14, 0, 14, 1);
    head->setSpacing(14);
    count_ = new QLabel(header_);
    count_->setFont(look::faceFont(Face::DinAlternate, 9.5, 1.3));
    head->addWidget(count_);
    head->addStretch();
    tickAll_ = new look::PlainLabelButton(QStringLiteral("TICK ALL"), header_);
    // The zero is a starting text: refresh writes the real number and hides the button while
    // nothing is ticked.
    saveGPX_ = new look::PlainLabelButton(QStringLiteral("SAVE 0 AS GPX…"), header_);
    head->addWidget(tickAll_);
    head->addWidget(saveGPX_);
    auto* order = new QLabel(QStringLiteral("A–Z ↓"), header_);
    order->setFont(look::faceFont(Face::DinAlternate, 9.5, 1.3));
    QPalette soft = order->palette();
    soft.setColor(QPalette::WindowText, Theme::inkSoft());
    order->setPalette(soft);
    head->addWidget(order);
    column->addWidget(header_);
    connect(tickAll_, &QAbstractButton::clicked, this,
            [this] { SavedPlaces(model_).tickAllPlaces(); });
    connect(saveGPX_, &QAbstractButton::clicked, this,
            [this] { model_.historyKeeper().askToSaveGPX(GPXSavePlace::places); });

    gpxAsk_ = new GPXSaveBlock(model_, GPXSavePlace::places, false, this);
    gpxSaved_ = new GPXSavedNotice(model_, GPXSavePlace::places, this);
    column->addWidget(gpxAsk_);
    column->addWidget(gpxSaved_);

    // The second text stays empty here because the sentence needs the deleted place's name;
    // refresh fills it in once there is one.
    deleted_ = new ListNotice(
        QStringLiteral("PLACE DELETED"), {}, QStringLiteral("PUT IT BACK"),
        [this] { SavedPlaces(model_).putPlaceBack(); }, this);
    column->addWidget(deleted_);

    empty_ = new QWidget(this);
    auto* invitation = new QVBoxLayout(empty_);
    invitation->setContentsMargins(14, 14, 14, 14);
    invitation->setSpacing(8);
    invitation->addWidget(wrapped(QStringLiteral("NO PLACES YET"),
                                  look::faceFont(Face::DinCondensed, 21, 0.8), Theme::ink(),
                                  empty_));
    const QFont sentence = look::faceFont(Face::Regular, 12);
    invitation->addWidget(wrapped(
        QStringLiteral("A place is a spot of your own: a camp, a fuel stop, a view. Press + NEW "
                       "PLACE and click the map, or find one by name and press SAVE."),
        sentence, Theme::inkSoft(), empty_));
    invitation->addWidget(
        wrapped(QStringLiteral("BaseCamp calls these waypoints. On the GPS they are saved places."),
                sentence, Theme::inkSoft(), empty_));
    invitation->addStretch();
    // Both this widget and the rows get stretch 1. Since refresh hides one of them, the other
    // takes all the height left below the header and notices.
    column->addWidget(empty_, 1);

    rows_ = new PlaceRowsView(model_, this);
    column->addWidget(rows_, 1);

    connect(&model_, &AppModel::changed, this, &PlacesList::refresh);
    // Has to come last: refresh uses search_, deleted_, empty_ and rows_ without null checks, so
    // they must have been created by now.
    refresh();
}

void PlacesList::refresh() {
    const PlacesState& s = model_.drawnMap().state();
    search_->setVisible(window_reads::garminTiles(model_));
    const std::size_t ticked = s.placesTicked.size();
    count_->setText(countText(ticked, s.places.size()));
    // TICK ALL appears once at least one place is ticked, so it extends a selection that has been
    // started in the rows.
    tickAll_->setVisible(ticked > 0);
    saveGPX_->setVisible(ticked > 0);
    saveGPX_->setText(QStringLiteral("SAVE %1 AS GPX…").arg(ticked));
    // The label's width changes with the number, as when 9 becomes 10, so the header's layout is
    // told to ask for the size again.
    saveGPX_->updateGeometry();
    deleted_->setVisible(s.placeDeleted.has_value());
    // placeDeleted is optional and its name may be read only while it holds a value. Without one
    // the notice keeps its old text, which is hidden by the line above.
    if (s.placeDeleted)
        deleted_->set(QStringLiteral("PLACE DELETED"),
                      QString::fromStdString(s.placeDeleted->name) +
                          QStringLiteral(" is gone from this computer. A copy on the GPS stays "
                                         "there."),
                      QStringLiteral("PUT IT BACK"),
                      [this] { SavedPlaces(model_).putPlaceBack(); });
    empty_->setVisible(s.places.empty());
    rows_->setVisible(!s.places.empty());
    // Runs for an empty list too, so the hidden view is handed the current places, ticks and open
    // place and not left with earlier ones.
    rows_->setRows(SavedPlaces::placesInOrder(model_), s.placesTicked, s.openPlaceID);
}

}  // namespace pathwright::app
