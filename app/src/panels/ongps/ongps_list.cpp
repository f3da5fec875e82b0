#include "panels/ongps/ongps_list.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <set>

#include "async/background.h"
#include "look/controls.h"
#include "panels/ongps/ongps_rows.h"
#include "panels/roadbook/list_strips.h"
#include "state/app_model.h"
#include "state/unit_delete.h"

namespace pathwright::app {

namespace {

// Puts the rows of `records` in order, reusing those whose id was shown before; the rest of
// the old rows go.
template <class Row, class Records, class Key, class Make, class Refill>
void keepRows(std::unordered_map<std::string, Row*>& rows, const Records& records, Key key,
              Make make, Refill refill, std::vector<QWidget*>& order, QVBoxLayout* column,
              int& made) {
    std::unordered_map<std::string, Row*> kept;
    kept.reserve(records.size());
    for (const auto& record : records) {
        std::string id = key(record);
        Row* row = nullptr;
        if (const auto old = rows.find(id); old != rows.end()) {
            row = old->second;
            rows.erase(old);
            refill(row, record);
        } else if (kept.find(id) == kept.end()) {
            row = make(record);
            ++made;
        } else {
            continue;  // an id twice: one row stands for it
        }
        column->addWidget(row);
        row->show();
        order.push_back(row);
        kept.emplace(std::move(id), row);
    }
    for (auto& [id, row] : rows) delete row;
    rows = std::move(kept);
}

template <class Row>
void hideAll(std::unordered_map<std::string, Row*>& rows) {
    for (auto& [id, row] : rows) row->hide();
}

QScrollArea* enclosingScroll(QWidget* widget) {
    for (QWidget* w = widget->parentWidget(); w; w = w->parentWidget())
        if (auto* scroll = qobject_cast<QScrollArea*>(w)) return scroll;
    return nullptr;
}

}  // namespace

OnGpsList::OnGpsList(AppModel& model, QWidget* parent)
    : QWidget(parent), model_(model), column_(new QVBoxLayout(this)) {
    setObjectName(QStringLiteral("onGpsList"));
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(0);
    for (auto signal : {&AppModel::connectionChanged, &AppModel::unitChanged,
                        &AppModel::selectionChanged, &AppModel::sendListChanged})
        connect(&model_, signal, this, &OnGpsList::schedule);
    refresh();
}

OnGpsList::~OnGpsList() = default;

void OnGpsList::schedule() {
    if (scheduled_) return;
    scheduled_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            scheduled_ = false;
            refresh();
        },
        Qt::QueuedConnection);
}

PlannerRow* OnGpsList::plannerRow(const std::string& id) const {
    const auto found = planners_.find(id);
    return found == planners_.end() ? nullptr : found->second;
}

DeletedTripRow* OnGpsList::deletedTripRow(const std::string& base) const {
    const auto found = deleted_.find(base);
    return found == deleted_.end() ? nullptr : found->second;
}

TripLogRow* OnGpsList::tripLogRow(const std::string& id) const {
    const auto found = logs_.find(id);
    return found == logs_.end() ? nullptr : found->second;
}

DeviceItemRow* OnGpsList::itemRow(const std::string& id) const {
    const auto found = items_.find(id);
    return found == items_.end() ? nullptr : found->second;
}

MapRow* OnGpsList::mapRow(const std::string& key) const {
    const auto found = maps_.find(key);
    return found == maps_.end() ? nullptr : found->second;
}

void OnGpsList::clearLayout() {
    // From the end: taking the first item moves all the others, which a list of thousands feels.
    for (int i = column_->count() - 1; i >= 0; --i) delete column_->takeAt(i);
    for (QWidget* w : furniture_) {
        w->hide();
        w->deleteLater();
    }
    furniture_.clear();
    rowOrder_.clear();
}

void OnGpsList::place(QWidget* widget) {
    column_->addWidget(widget);
    // Made after the list was shown, a child stays hidden until told.
    widget->show();
    furniture_.push_back(widget);
}

void OnGpsList::addStrip(const ongps::StripText& text, std::function<void()> action) {
    std::optional<roadbook::SubStrip::Action> button;
    if (text.action && action)
        button = roadbook::SubStrip::Action{ongps::qtText(*text.action), action};
    auto* strip =
        new roadbook::SubStrip(ongps::qtText(text.title), ongps::qtText(text.note), button, this);
    place(strip);
    shown_.strips.push_back(text);
}

void OnGpsList::addLine(const std::string& text) {
    place(new look::QuietLine(ongps::qtText(text), this));
    shown_.lines.push_back(text);
}

void OnGpsList::keepScroll() {
    QScrollArea* scroll = enclosingScroll(this);
    if (!scroll) return;
    if (wasReady_) scrolled_ = scroll->verticalScrollBar()->value();
}

void OnGpsList::refresh() {
    ++builds_;
    keepScroll();
    clearLayout();
    shown_ = {};
    shown_.quietLine = ongps::quietLine(model_.connection());
    if (shown_.quietLine) {
        // The rows wait hidden, so that the next read of the unit finds them again.
        hideAll(planners_);
        hideAll(deleted_);
        hideAll(logs_);
        hideAll(items_);
        hideAll(maps_);
        place(new look::QuietLine(ongps::qtText(*shown_.quietLine), this));
        column_->addStretch(1);
        wasReady_ = false;
        return;
    }
    buildReady();
    column_->addStretch(1);
    QObject::disconnect(restoring_);
    QObject::disconnect(userScrolled_);
    if (!wasReady_ && scrolled_ > 0)
        if (QScrollArea* scroll = enclosingScroll(this)) {
            // Back from a read, the layouts shrink and grow again over a few turns; the bar goes
            // back to where it was each time its range allows, until the user moves it.
            QScrollBar* bar = scroll->verticalScrollBar();
            const int to = scrolled_;
            const auto apply = [bar, to](int, int most) {
                if (most >= to) bar->setValue(to);
            };
            apply(0, bar->maximum());
            restoring_ = connect(bar, &QScrollBar::rangeChanged, this, apply);
            userScrolled_ = connect(bar, &QScrollBar::actionTriggered, this, [this] {
                QObject::disconnect(restoring_);
                QObject::disconnect(userScrolled_);
            });
        }
    wasReady_ = true;
}

void OnGpsList::buildReady() {
    const bool watch = model_.isWatch();
    const bool handheld = model_.isHandheld();

    const auto missing = ongps::shownMapNames(model_.neededMapsMissing());
    if (!missing.empty()) {
        shown_.warning = ongps::StripText{ongps::missingMapsTitle(missing.size()),
                                          ongps::missingMapsText(missing), std::nullopt};
        auto* warning = new roadbook::WarningStrip(ongps::qtText(shown_.warning->title),
                                                   ongps::qtText(shown_.warning->note), this);
        place(warning);
    }

    if (!watch) {
        const auto& routes = model_.plannerRoutes();
        addStrip(ongps::plannerStrip(routes.size()),
                 [this] { model_.selectAll(RowList::plannerRoutes); });
        if (routes.empty()) addLine(ongps::noPlannerRoutesLine());
    }
    keepRows(
        planners_, watch ? std::vector<PlannerRoute>{} : model_.plannerRoutes(),
        [](const PlannerRoute& r) { return r.id; },
        [this](const PlannerRoute& r) { return new PlannerRow(model_, r, this); },
        [](PlannerRow* row, const PlannerRoute& r) { row->present(r); }, rowOrder_, column_,
        rowsMade_);

    const auto& deleted = model_.deletedTrips();
    if (!deleted.empty()) addStrip(ongps::deletedTripsStrip());
    keepRows(
        deleted_, deleted, [](const std::string& base) { return base; },
        [this](const std::string& base) {
            auto* row = new DeletedTripRow(model_, base, this);
            // The planned line is a file; it is read off the main thread.
            Background::run(
                row, "reading a planned line", [base] { return DeletedTripRow::plannedKm(base); },
                [row](Background::Value<std::optional<double>> km) {
                    row->showLength(km ? *km : std::nullopt);
                });
            return row;
        },
        [](DeletedTripRow*, const std::string&) {}, rowOrder_, column_, rowsMade_);

    const auto& logs = model_.logs();
    if (!logs.empty()) {
        double km = 0;
        std::size_t selected = 0;
        for (const auto& log : logs) {
            km += log.lengthKm;
            if (model_.selection().contains(Selection::log(log.id))) ++selected;
        }
        addStrip(ongps::tripLogsStrip(logs.size(), km, selected),
                 [this] { model_.saveLogs(model_.logsToSave()); });
    }
    keepRows(
        logs_, logs, [](const TripLog& l) { return l.id; },
        [this](const TripLog& l) { return new TripLogRow(model_, l, this); },
        [](TripLogRow* row, const TripLog& l) { row->present(l); }, rowOrder_, column_, rowsMade_);

    const auto& items = model_.items();
    addStrip(ongps::filesStrip(watch, items.size(), model_.savedPlaces().size()));
    if (items.empty()) addLine(ongps::noFilesLine(watch));
    const UnitItems index(model_);
    keepRows(
        items_, items, [](const DeviceItem& i) { return i.id; },
        [this, &index](const DeviceItem& i) { return new DeviceItemRow(model_, i, index, this); },
        [&index](DeviceItemRow* row, const DeviceItem& i) { row->present(i, index); }, rowOrder_,
        column_, rowsMade_);

    if (!watch) {
        const auto& maps = model_.maps();
        addStrip(ongps::mapsStrip(handheld, maps.size()));
        if (maps.empty()) addLine(ongps::noMapsLine(model_.mapPlace()));
    }
    keepRows(
        maps_, watch ? std::vector<DeviceFile>{} : model_.maps(),
        [](const DeviceFile& f) { return mapKey(f); },
        [this](const DeviceFile& f) { return new MapRow(model_, f, this); },
        [](MapRow* row, const DeviceFile& f) { row->present(f); }, rowOrder_, column_, rowsMade_);
}

}  // namespace pathwright::app
