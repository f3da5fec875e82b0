// SPDX-License-Identifier: GPL-3.0-or-later
#include "panels/plan/trips_list.h"

#include <QTimer>
#include <QVBoxLayout>
#include <set>

#include "look/controls.h"
#include "look/theme.h"
#include "look/type.h"
#include "panels/plan/dashed_card.h"
#include "panels/plan/plan_label.h"
#include "panels/plan/plan_map_section.h"
#include "panels/plan/trip_days_cache.h"
#include "state/app_model.h"
#include "state/planner/planner.h"

namespace pathwright::app {

using look::Face;
using look::Theme;

// Keeps the list of trips in step with the plan while reusing its row widgets. A change of the
// plan schedules a rebuild, which matches rows to trips by id, asks the cache for their figures
// and lays the widgets out again only if their order, the invitation card or the map section
// changed. Figures that are not ready come later through showArrived, which updates the rows in
// place. The constructor connects both signals before its own first rebuild.
TripsList::TripsList(AppModel& model, QWidget* parent)
    : QWidget(parent), model_(model), days_(TripDaysCache::of(model)) {
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    connect(&model_, &AppModel::planChanged, this, &TripsList::schedule);
    connect(&days_, &TripDaysCache::arrived, this, &TripsList::showArrived);
    rebuild();
}

std::int64_t TripsList::daysAsked() const { return days_.workedOut(); }

// A row may have gone since its figures were asked for, so ids without a row or without known
// figures are skipped. The name is kept from the row, and since a row's size does not depend on
// its facts, no new layout is needed.
void TripsList::showArrived(const std::vector<Uuid>& trips) {
    for (const Uuid& id : trips) {
        TripRow* row = rowsById_.find(id);
        const TripDaysCache::Figures* figures = days_.known(id);
        if (!row || !figures) continue;
        TripRow::Facts facts = row->shownFacts();
        facts.note = figures->note;
        facts.km = figures->km;
        row->setFacts(std::move(facts));
    }
}

void TripsList::schedule() {
    // Several changes of the plan in one turn make one build.
    if (pending_) return;
    pending_ = true;
    // The list is the timer's context, so a list destroyed before the turn ends gets no rebuild.
    // The flag is cleared first, so that a change signalled during the rebuild schedules another
    // one.
    QTimer::singleShot(0, this, [this] {
        pending_ = false;
        rebuild();
    });
}

DashedCard* TripsList::makeInvitation() {
    auto* card = new DashedCard(QMargins(22, 20, 22, 20), this);
    card->setObjectName(QStringLiteral("planATrip"));
    QVBoxLayout* column = card->column();
    auto* title =
        new PlanLabel(QStringLiteral("PLAN A TRIP"), look::faceFont(Face::DinCondensed, 24, 1.4),
                      Theme::ink(), false, card);
    title->setContentsMargins(0, 5, 0, 0);
    column->addWidget(title, 0, Qt::AlignHCenter);
    auto* text = new PlanLabel(
        QStringLiteral("Click places on the map and the app works out the roads between them, "
                       "on the same Garmin map your GPS uses: how far, how long, when you "
                       "arrive. Split it into days, then send each day to the GPS as a route."),
        look::faceFont(Face::Regular, 12), Theme::inkSoft(), true, card);
    text->setAlignment(Qt::AlignHCenter);
    column->addWidget(text);
    auto* button = new look::InkButton(QStringLiteral("NEW TRIP"), card);
    button->setObjectName(QStringLiteral("newTrip"));
    connect(button, &QAbstractButton::clicked, this,
            [this] { model_.planner().edit([](PlanState& s) { s.showNewTrip = true; }); });
    column->addSpacing(4);
    column->addWidget(button, 0, Qt::AlignHCenter);
    return card;
}

void TripsList::rebuild() {
    const auto& trips = model_.planner().state().trips;
    std::set<Uuid> present;
    std::vector<TripRow*> order;
    order.reserve(trips.size());
    for (const auto& trip : trips) {
        // A list may hold one id twice (a copied file): the first row stands for it.
        if (!present.insert(trip.id).second) continue;
        // Until its figures arrive a row shows its name, and then what it showed before.
        TripRow::Facts facts;
        facts.name = QString::fromStdString(trip.name);
        if (const TripRow* kept = rowsById_.find(trip.id)) {
            facts.note = kept->shownFacts().note;
            facts.km = kept->shownFacts().km;
        }
        if (const auto figures = days_.figures(trip)) {
            facts.note = figures->note;
            facts.km = figures->km;
        }
        // The facts are moved exactly once: into the constructor when a row is made, or through
        // setFacts when an old one is reused. That is why made must be tested before facts is
        // touched again.
        const auto taken = rowsById_.take(
            trip.id, [&] { return new TripRow(model_, trip.id, std::move(facts), this); });
        if (!taken.made) taken.row->setFacts(std::move(facts));
        order.push_back(taken.row);
    }
    rowsById_.keepTaken();
    // present holds the id of each trip still in the plan, so the cache can let go of the others.
    days_.keepOnly(present);
    // The rows' days go to the worker now, as one batch, in the order of the rows.
    days_.start();

    const kit::PlanningMap* map = model_.planner().planMap();
    std::optional<kit::PlanningMap> wanted;
    // The map is copied, so the next build compares values and does not depend on the planner's
    // pointer staying valid. A map whose file is absent counts as none.
    if (map && model_.planner().planMapPresent()) wanted = *map;
    // Without built_, a first build with no map would look unchanged, as both optionals are empty.
    const bool sectionChanged = wanted != sectionMap_ || !built_;
    const bool cardChanged = trips.empty() != (card_ != nullptr);
    // Most changes of the plan leave the list as it stands: nothing to lay out again.
    if (built_ && !sectionChanged && !cardChanged && order == order_) return;
    built_ = true;
    order_ = std::move(order);

    while (QLayoutItem* item = layout_->takeAt(0)) delete item;
    // Emptying the layout deleted only its items; the widgets are still children of the list and
    // are added again below in their new order.
    if (trips.empty()) {
        if (!card_) card_ = makeInvitation();
        layout_->addWidget(card_);
    } else if (card_) {
        delete card_;
        card_ = nullptr;
    }
    for (TripRow* row : order_) layout_->addWidget(row);
    // The section is remade only for a different map; otherwise the same widget goes back under
    // the rows with its state intact.
    if (sectionChanged) {
        delete section_;
        section_ = nullptr;
        sectionMap_ = wanted;
        if (wanted) section_ = new PlanMapSection(model_, *wanted, this);
    }
    if (section_) layout_->addWidget(section_);
    updateGeometry();
}

}  // namespace pathwright::app
