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
#include "state/app_model.h"

namespace pathwright::app {

using look::Face;
using look::Theme;

TripsList::DaysKey TripsList::daysKey(const kit::Trip& trip) {
    DaysKey key;
    key.stops = trip.stops;
    key.firstDay = trip.firstDay;
    key.leaveAt = trip.leaveAt;
    key.route = trip.route;
    key.legs.reserve(trip.legs.size());
    // Everything of a leg but its points, which the days' figures do not read.
    for (const auto& leg : trip.legs)
        key.legs.push_back({leg.from, leg.to, leg.fromAt, leg.toAt, leg.metres, leg.seconds,
                            leg.line.size(), leg.map, leg.route});
    return key;
}

std::map<Uuid, TripsList::Kept>& TripsList::kept() {
    static std::map<Uuid, Kept> facts;
    return facts;
}

TripsList::TripsList(AppModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    connect(&model_, &AppModel::planChanged, this, &TripsList::schedule);
    rebuild();
}

void TripsList::schedule() {
    // Several changes of the plan in one turn make one build.
    if (pending_) return;
    pending_ = true;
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
            [this] { model_.editPlan([](PlanState& s) { s.showNewTrip = true; }); });
    column->addSpacing(4);
    column->addWidget(button, 0, Qt::AlignHCenter);
    return card;
}

void TripsList::rebuild() {
    const auto& trips = model_.plan().trips;
    std::set<Uuid> present;
    std::vector<TripRow*> order;
    order.reserve(trips.size());
    auto& facts = kept();
    for (const auto& trip : trips) {
        // A list may hold one id twice (a copied file): the first row stands for it.
        if (!present.insert(trip.id).second) continue;
        DaysKey key = daysKey(trip);
        auto known = facts.find(trip.id);
        if (known == facts.end() || !(known->second.key == key)) {
            ++daysAsked_;
            TripRow::Facts worked = TripRow::facts(trip, trip.days());
            known = facts.insert_or_assign(trip.id, Kept{std::move(key), std::move(worked)}).first;
        } else if (known->second.facts.name != QString::fromStdString(trip.name)) {
            known->second.facts.name = QString::fromStdString(trip.name);
        }
        TripRow*& row = rowsById_[trip.id];
        if (!row)
            row = new TripRow(model_, trip.id, known->second.facts, this);
        else
            row->setFacts(known->second.facts);
        order.push_back(row);
    }
    for (auto it = rowsById_.begin(); it != rowsById_.end();) {
        if (present.contains(it->first)) {
            ++it;
            continue;
        }
        it->second->hide();
        it->second->deleteLater();
        it = rowsById_.erase(it);
    }
    // The facts of a trip that is no longer listed go with it.
    for (auto it = facts.begin(); it != facts.end();) {
        if (present.contains(it->first))
            ++it;
        else
            it = facts.erase(it);
    }

    const kit::PlanningMap* map = model_.planMap();
    std::optional<kit::PlanningMap> wanted;
    if (map && model_.planMapPresent()) wanted = *map;
    const bool sectionChanged = wanted != sectionMap_ || !built_;
    const bool cardChanged = trips.empty() != (card_ != nullptr);
    // Most changes of the plan leave the list as it stands: nothing to lay out again.
    if (built_ && !sectionChanged && !cardChanged && order == order_) return;
    built_ = true;
    order_ = std::move(order);

    while (QLayoutItem* item = layout_->takeAt(0)) delete item;
    if (trips.empty()) {
        if (!card_) card_ = makeInvitation();
        layout_->addWidget(card_);
    } else if (card_) {
        delete card_;
        card_ = nullptr;
    }
    for (TripRow* row : order_) layout_->addWidget(row);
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
