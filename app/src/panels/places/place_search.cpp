// SPDX-License-Identifier: GPL-3.0-or-later
#include "panels/places/place_search.h"

#include <fmt/format.h>

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QVBoxLayout>
#include <cmath>

#include "look/controls.h"
#include "look/keyed_rows.h"
#include "look/symbols.h"
#include "look/theme.h"
#include "look/type.h"
#include "map/garmin/garmin_map_style.h"
#include "panels/places/open_place.h"
#include "panels/shared/view_slots.h"
#include "state/app_model.h"
#include "state/drawn_map.h"
#include "state/places.h"
#include "state/planner/planner.h"

namespace pathwright::app {

using look::Face;
using look::Theme;

namespace {

// The category's dot, with its glyph in white when it has one.
class CategoryDot : public QWidget {
  public:
    CategoryDot(std::uint8_t category, QWidget* parent) : QWidget(parent), category_(category) {
        setFixedSize(12, 12);
        // Clicks on the dot fall through to the row, which focuses the map on the place.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(map::GarminMapStyle::colour(category_));
        painter.drawEllipse(QRectF(rect()));
        // The glyph's 7 px square sits 2.5 px in from each side of the 12 px dot; a category
        // without one stays a plain dot.
        if (const auto glyph = map::GarminMapStyle::glyph(category_))
            look::paintSymbol(painter, *glyph, QRectF(2.5, 2.5, 7, 7), Qt::white);
    }

  private:
    std::uint8_t category_;
};

// The clear button: the symbol alone, faint ink.
class ClearButton : public QAbstractButton {
  public:
    explicit ClearButton(QWidget* parent) : QAbstractButton(parent) {
        setFixedSize(16, 16);
        setCursor(Qt::PointingHandCursor);
        // A click leaves the keyboard focus in the search field, so typing can go on.
        setFocusPolicy(Qt::NoFocus);
        setToolTip(QStringLiteral("Clear the search"));
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        look::paintSymbol(painter, QStringLiteral("xmark.circle.fill"), QRectF(2, 2, 12, 12),
                          Theme::withAlpha(Theme::ink(), 0.5f));
    }
};

class SearchGlyph : public QWidget {
  public:
    explicit SearchGlyph(QWidget* parent) : QWidget(parent) { setFixedSize(12, 12); }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        look::paintSymbol(painter, QStringLiteral("magnifyingglass"), QRectF(rect()),
                          Theme::withAlpha(Theme::ink(), 0.6f));
    }
};

// One decimal below 10 km, whole kilometres from there: 9.94 gives "9.9 km" and 12.6 gives "13
// km". The test is on the unrounded value, so 9.96 gives "10.0 km".
std::string kmText(double km) {
    if (km < 10) return fmt::format("{:.1f} km", km);
    return fmt::format("{} km", static_cast<long long>(std::round(km)));
}

// True for an empty text too. Only the space character counts as blank; a tab makes it a query.
bool blankOnly(const std::string& text) { return text.find_first_not_of(' ') == std::string::npos; }

}  // namespace

// The row keeps its own copy of the place, so it does not depend on the model's result list
// staying as it was. What depends on the place alone is set here once; what can change with the
// model is left to refresh, called at the end.
PlaceRow::PlaceRow(AppModel& model, kit::FoundPlace place, QWidget* parent)
    : QWidget(parent), model_(model), place_(std::move(place)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 6, 12, 7);
    row->setSpacing(10);
    row->addWidget(new CategoryDot(place_.category, this));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    name_ = look::plainLabel({}, look::faceFont(Face::DemiBold, 12.5), Theme::ink(), this);
    name_->setText(QString::fromStdString(place_.name));
    detail_ = look::plainLabel({}, look::faceFont(Face::Regular, 10.5),
                               Theme::withAlpha(Theme::ink(), 0.6f), this);
    texts->addWidget(name_);
    texts->addWidget(detail_);
    row->addLayout(texts, 1);
    row->addSpacing(4);
    const QString name = QString::fromStdString(place_.name);
    save_ = new look::PlainLabelButton(QStringLiteral("SAVE"), this);
    save_->setToolTip(plainHelp(QStringLiteral("Keep ") + name + QStringLiteral(" in PLACES")));
    saved_ =
        look::plainLabel({}, look::faceFont(Face::DinAlternate, 10, 1.2), Theme::inkSoft(), this);
    saved_->setText(QStringLiteral("SAVED ✓"));
    add_ = new look::PlainLabelButton(QStringLiteral("+ ADD"), this);
    add_->setToolTip(plainHelp(QStringLiteral("Add ") + name + QStringLiteral(" to the trip")));
    row->addWidget(save_);
    row->addWidget(saved_);
    row->addWidget(add_);
    connect(save_, &QAbstractButton::clicked, this,
            [this] { SavedPlaces(model_).savePlace(place_); });
    connect(add_, &QAbstractButton::clicked, this, [this] {
        model_.drawnMap().addStop(place_.coordinate(), place_.name);
        // The added place also becomes the focused one, which tints this row on its next paint.
        model_.drawnMap().edit([&](PlacesState& s) { s.placeFocus = place_; });
    });
    refresh();
}

// Compared by id, so the focus matches even when it was set from another copy of the same place.
bool PlaceRow::focused() const {
    const auto& focus = model_.drawnMap().state().placeFocus;
    return focus && focus->id() == place_.id();
}

// Each part is added only when known: a category named "Fuel", no town and 12.6 km give "fuel · 13
// km". If two categories share the id, the later one wins. The lower-casing goes through QString
// so that letters beyond ASCII are handled too.
QString PlaceRow::detail(const kit::FoundPlace& place,
                         const std::vector<kit::PlaceCategory>& categories) {
    std::string category = "place";
    for (const auto& c : categories)
        if (c.id == place.category)
            category = QString::fromStdString(c.name).toLower().toStdString();
    std::string text = category;
    if (place.nearTown) text += " · near " + *place.nearTown;
    if (place.km) text += " · " + kmText(*place.km);
    return QString::fromStdString(text);
}

void PlaceRow::refresh() {
    detail_->setText(detail(place_, model_.drawnMap().state().placeCategories));
    // SAVE and SAVED ✓ share one spot in the row: exactly one of them is shown.
    const bool saved = SavedPlaces::isSaved(model_, place_);
    save_->setVisible(!saved);
    saved_->setVisible(saved);
    // Without an open trip there is nothing to add a stop to.
    add_->setVisible(model_.planner().openTrip() != nullptr);
    // The focus tint is drawn in paintEvent and belongs to no child widget, so the row asks for a
    // repaint itself.
    update();
}

void PlaceRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (focused()) painter.fillRect(rect(), Theme::withAlpha(Theme::signal(), 0.12f));
    painter.fillRect(QRect(0, height() - 1, width(), 1), Theme::withAlpha(Theme::rule(), 0.08f));
}

void PlaceRow::mouseReleaseEvent(QMouseEvent* event) {
    // Letting go outside the row does nothing, so a press can be cancelled by dragging off. SAVE
    // and + ADD handle their own clicks.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        model_.drawnMap().focus(place_);
}

// The query and results live in the drawn map's state, not here. Typing, Esc and the clear button
// only write to that state; the model's changed signal then runs refresh, which brings the field,
// the rows and the messages in line with it. The widgets are built once, apart from the result
// rows, which refresh replaces when the results differ.
PlaceSearch::PlaceSearch(AppModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("placeSearchBar"));
    bar->setFixedHeight(32);
    auto* barRow = new QHBoxLayout(bar);
    // The 1 px at the bottom keeps the bar's contents off the rule that paintEvent draws there.
    barRow->setContentsMargins(12, 0, 12, 1);
    barRow->setSpacing(8);
    barRow->addWidget(new SearchGlyph(bar));
    field_ = new QLineEdit(bar);
    field_->setFrame(false);
    field_->setFont(look::faceFont(Face::Regular, 12.5));
    field_->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
    // Lets eventFilter see Esc before the field does.
    field_->installEventFilter(this);
    barRow->addWidget(field_, 1);
    clear_ = new ClearButton(bar);
    barRow->addWidget(clear_);
    column->addWidget(bar);

    results_ = new QScrollArea(this);
    results_->setFrameShape(QFrame::NoFrame);
    results_->setWidgetResizable(true);
    results_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    results_->viewport()->setAutoFillBackground(false);
    resultsBody_ = new QWidget(results_);
    resultsBody_->setAutoFillBackground(false);
    resultsColumn_ = new QVBoxLayout(resultsBody_);
    resultsColumn_->setContentsMargins(0, 0, 0, 0);
    resultsColumn_->setSpacing(0);
    stillReading_ = look::plainLabel({}, look::faceFont(Face::Regular, 10.5),
                                     Theme::withAlpha(Theme::ink(), 0.5f), resultsBody_);
    stillReading_->setContentsMargins(8, 8, 8, 8);
    // The note and the stretch stay last in this column: refresh inserts the rows at 0, 1, 2 and
    // so on, which pushes them down.
    resultsColumn_->addWidget(stillReading_);
    resultsColumn_->addStretch();
    results_->setWidget(resultsBody_);
    column->addWidget(results_);

    message_ = look::plainLabel({}, look::faceFont(Face::Regular, 11.5),
                                Theme::withAlpha(Theme::ink(), 0.6f), this);
    message_->setContentsMargins(12, 8, 12, 8);
    message_->setWordWrap(true);
    column->addWidget(message_);

    // textEdited fires for the user's typing only. With textChanged, the setText in refresh would
    // send the query back to the model.
    connect(field_, &QLineEdit::textEdited, this,
            [this](const QString& text) { model_.drawnMap().setPlaceQuery(text.toStdString()); });
    // Unlike Esc, this drops the focused place as well as the query.
    connect(clear_, &QAbstractButton::clicked, this, [this] {
        model_.drawnMap().setPlaceQuery({});
        model_.drawnMap().edit([](PlacesState& s) { s.placeFocus.reset(); });
    });
    auto* find = new QShortcut(QKeySequence::Find, this);
    // Works wherever the focus is in the window, not just inside this panel.
    find->setContext(Qt::WindowShortcut);
    connect(find, &QShortcut::activated, this, [this] {
        field_->setFocus(Qt::ShortcutFocusReason);
        field_->selectAll();
    });
    connect(&model_, &AppModel::changed, this, &PlaceSearch::refresh);
    // The first fill, since changed may not fire until something happens in the model.
    refresh();
}

bool PlaceSearch::eventFilter(QObject* watched, QEvent* event) {
    // Qt first offers a key as ShortcutOverride and, once that is accepted, sends it to the field
    // as an ordinary KeyPress instead of triggering a shortcut. Both steps are caught here, and
    // only the second one empties the query.
    const bool escape =
        (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride) &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape;
    if (watched == field_ && escape && event->type() == QEvent::ShortcutOverride) {
        // The field's Esc comes before the window's (which ends the wait for a new place).
        event->accept();
        return true;
    }
    if (watched == field_ && escape) {
        // Only the query empties: the map keeps the place it shows.
        model_.drawnMap().setPlaceQuery({});
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// Runs on every change of the model, whatever caused it, so it has to be cheap when nothing here
// is affected: the field's text and the rows are replaced only when they differ from the state.
void PlaceSearch::refresh() {
    const PlacesState& s = model_.drawnMap().state();
    const kit::PlanningMap* map = model_.planner().planMap();
    field_->setPlaceholderText(
        QStringLiteral("FIND A PLACE ON ") +
        (map ? QString::fromStdString(map->name).toUpper() : QStringLiteral("THE MAP")));
    const QString query = QString::fromStdString(s.placeQuery);
    // Setting the same text again would still move the cursor to the end, which would disturb
    // typing in the middle of a query.
    if (field_->text() != query) field_->setText(query);
    clear_->setVisible(!s.placeQuery.empty());

    // A query of spaces alone shows neither results nor a message, though the clear button above
    // is still there to remove it.
    const bool searching = !blankOnly(s.placeQuery);
    // 3 of 8 parts counts as reading; 0 of 0 does not.
    const bool reading = s.placeTilesRead < s.placeTilesTotal;
    const bool listed = searching && !s.placeResults.empty();
    // rows_ always matches shown_, not necessarily the current results: when a search ends or
    // finds nothing, the old rows stay behind the hidden box and are used again if the same
    // results come back.
    if (listed && shown_ != s.placeResults) {
        // Out of the column at once: rows waiting to be deleted would still count in its height.
        for (PlaceRow* row : rows_) {
            resultsColumn_->removeWidget(row);
            look::retire(row);
        }
        rows_.clear();
        for (std::size_t i = 0; i < s.placeResults.size(); ++i) {
            auto* row = new PlaceRow(model_, s.placeResults[i], resultsBody_);
            // The index follows the order of the results and keeps each row above the note.
            resultsColumn_->insertWidget(static_cast<int>(i), row);
            // Shown now, so the box's height below counts it.
            row->show();
            rows_.push_back(row);
        }
        shown_ = s.placeResults;
    } else {
        // Same places, but whether they are saved or focused, the category names or the open trip
        // may have changed. New rows need no such call, as their constructor makes it.
        for (PlaceRow* row : rows_) row->refresh();
    }
    // Set before the height is measured below, because a visible note takes up room in the same
    // column.
    stillReading_->setVisible(listed && reading);
    stillReading_->setText(QStringLiteral("Still reading the map's places: %1 of %2 parts")
                               .arg(s.placeTilesRead)
                               .arg(s.placeTilesTotal));
    results_->setVisible(listed);
    if (listed) {
        resultsBody_->adjustSize();
        const int wanted = resultsColumn_->sizeHint().height();
        // The box is as tall as its contents up to the limit: 180 px of rows give 180 with the
        // scroll bar off, 300 px give 240 and a scroll bar.
        results_->setFixedHeight(std::min(wanted, mostResultsHeight));
        results_->setVerticalScrollBarPolicy(wanted > mostResultsHeight ? Qt::ScrollBarAsNeeded
                                                                        : Qt::ScrollBarAlwaysOff);
    }
    // An empty result list means "nothing found" only once all parts are read; until then the text
    // tells how far the reading has come. It is also set while the label is hidden, which does no
    // harm.
    message_->setVisible(searching && s.placeResults.empty());
    message_->setText(reading ? QStringLiteral("Reading the map's places… %1 of %2 parts")
                                    .arg(s.placeTilesRead)
                                    .arg(s.placeTilesTotal)
                              : QStringLiteral("Nothing of that name on the map."));
}

void PlaceSearch::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The band's 32 px must match the bar's fixed height in the constructor; the rule takes the
    // last of them, y = 31.
    painter.fillRect(QRect(0, 0, width(), 32), Theme::withAlpha(Theme::paper(), 0.6f));
    painter.fillRect(QRect(0, 31, width(), 1), Theme::rule());
}

}  // namespace pathwright::app
