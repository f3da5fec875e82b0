#include "panels/ongps/ongps_list.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>
#include <unordered_set>

#include "async/background.h"
#include "look/controls.h"
#include "panels/ongps/ongps_rows.h"
#include "panels/roadbook/list_strips.h"
#include "state/app_model.h"
#include "state/unit_delete.h"

namespace pathwright::app {

namespace {

// Finds the rows of `records`, reusing those whose id was shown before, and appends them to
// `wanted` in order; the rows whose id is gone move to `gone`.
template <class Row, class Records, class Key, class Make, class Refill>
void keepRows(std::unordered_map<std::string, Row*>& rows, const Records& records, Key key,
              Make make, Refill refill, std::vector<QWidget*>& wanted, std::vector<QWidget*>& order,
              std::vector<QWidget*>& gone, int& made) {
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
        wanted.push_back(row);
        order.push_back(row);
        kept.emplace(std::move(id), row);
    }
    for (auto& [id, row] : rows) gone.push_back(row);
    rows = std::move(kept);
}

QScrollArea* enclosingScroll(QWidget* widget) {
    for (QWidget* w = widget->parentWidget(); w; w = w->parentWidget())
        if (auto* scroll = qobject_cast<QScrollArea*>(w)) return scroll;
    return nullptr;
}

void retire(QWidget* widget) {
    widget->hide();
    widget->deleteLater();
}

std::string stripSaid(const ongps::StripText& text) {
    return text.title + '\n' + text.note + '\n' + text.action.value_or(std::string());
}

}  // namespace

std::vector<std::size_t> OnGpsList::toPlace(const std::vector<const void*>& placed,
                                            const std::vector<const void*>& wanted) {
    std::unordered_map<const void*, std::size_t> at;
    at.reserve(placed.size());
    for (std::size_t i = 0; i < placed.size(); ++i) at.emplace(placed[i], i);
    std::vector<std::size_t> result;
    // The entries already placed, as (where they stand, where they are wanted).
    std::vector<std::pair<std::size_t, std::size_t>> there;
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        if (const auto found = at.find(wanted[i]); found != at.end())
            there.emplace_back(found->second, i);
        else
            result.push_back(i);
    }
    // Those in the longest run already in order stay; the others move.
    std::vector<std::size_t> tails;  // index into `there` of the last entry of each run length
    std::vector<std::size_t> before(there.size(), there.size());
    for (std::size_t k = 0; k < there.size(); ++k) {
        const auto longer = std::lower_bound(
            tails.begin(), tails.end(), there[k].first,
            [&](std::size_t t, std::size_t position) { return there[t].first < position; });
        if (longer != tails.begin()) before[k] = *(longer - 1);
        if (longer == tails.end())
            tails.push_back(k);
        else
            *longer = k;
    }
    std::vector<bool> stays(there.size(), false);
    for (std::size_t k = tails.empty() ? there.size() : tails.back(); k < there.size();
         k = before[k])
        stays[k] = true;
    for (std::size_t k = 0; k < there.size(); ++k)
        if (!stays[k]) result.push_back(there[k].second);
    std::sort(result.begin(), result.end());
    return result;
}

OnGpsList::OnGpsList(AppModel& model, QWidget* parent)
    : QWidget(parent),
      model_(model),
      outer_(new QVBoxLayout(this)),
      quiet_(new look::QuietLine(QString(), this)),
      body_(new QWidget(this)),
      column_(new QVBoxLayout(body_)) {
    setObjectName(QStringLiteral("onGpsList"));
    outer_->setContentsMargins(0, 0, 0, 0);
    outer_->setSpacing(0);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(0);
    outer_->addWidget(quiet_);
    outer_->addWidget(body_);
    outer_->addStretch(1);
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

QWidget* OnGpsList::furniture(const std::string& slot, const std::string& said,
                              const std::function<QWidget*()>& make) {
    Furniture& kept = slots_[slot];
    if (!kept.widget || kept.said != said) {
        // The old one goes out of the column with the rest of what is not wanted.
        if (kept.widget) retire(kept.widget);
        kept.widget = make();
        kept.said = said;
    }
    furniture_.push_back(kept.widget);
    return kept.widget;
}

void OnGpsList::addStrip(const std::string& slot, const ongps::StripText& text,
                         std::function<void()> action, std::vector<QWidget*>& wanted) {
    wanted.push_back(furniture(slot, stripSaid(text), [&] {
        std::optional<roadbook::SubStrip::Action> button;
        if (text.action && action)
            button = roadbook::SubStrip::Action{ongps::qtText(*text.action), std::move(action)};
        return new roadbook::SubStrip(ongps::qtText(text.title), ongps::qtText(text.note), button,
                                      body_);
    }));
    shown_.strips.push_back(text);
}

void OnGpsList::addLine(const std::string& slot, const std::string& text,
                        std::vector<QWidget*>& wanted) {
    wanted.push_back(
        furniture(slot, text, [&] { return new look::QuietLine(ongps::qtText(text), body_); }));
    shown_.lines.push_back(text);
}

void OnGpsList::noteAnchor() {
    QScrollArea* scroll = enclosingScroll(this);
    if (!scroll || !bodyListed_) return;
    anchor_ = nullptr;
    const int value = scroll->verticalScrollBar()->value();
    anchorOffset_ = value;
    if (value <= 0 || placed_.empty()) return;
    // The row under the pointer when it is over the list, else the one at the top of the view.
    QWidget* view = scroll->viewport();
    const QPoint pointer = view->mapFromGlobal(QCursor::pos());
    const int y = view->rect().contains(pointer) ? pointer.y() : 0;
    const int inBody = body_->mapFrom(view, QPoint(0, y)).y();
    auto at = std::upper_bound(placed_.begin(), placed_.end(), inBody,
                               [](int top, const QWidget* w) { return top < w->y(); });
    if (at != placed_.begin()) --at;
    anchor_ = *at;
    anchorOffset_ = anchor_->y() - value;
}

int OnGpsList::anchorTarget() const {
    // Without a row to follow (none, or it went), the offset is the bar's value to go back to.
    // Listed, the body stands at the top of the list, even before the layout has put it back.
    return std::max(0, anchor_ ? anchor_->y() - anchorOffset_ : anchorOffset_);
}

void OnGpsList::applyAnchor() {
    QScrollArea* scroll = enclosingScroll(this);
    if (!scroll) return;
    QScrollBar* bar = scroll->verticalScrollBar();
    const int to = anchorTarget();
    if (bar->maximum() >= to && bar->value() != to) bar->setValue(to);
}

void OnGpsList::releaseAnchor() {
    QObject::disconnect(restoring_);
    QObject::disconnect(userScrolled_);
    if (following_) following_->removeEventFilter(this);
    following_ = nullptr;
}

void OnGpsList::holdAnchor() {
    releaseAnchor();
    QScrollArea* scroll = enclosingScroll(this);
    if (!scroll || (!anchor_ && anchorOffset_ <= 0)) return;
    QScrollBar* bar = scroll->verticalScrollBar();
    // The layouts place the rows over a few turns, and a row moved in the column may leave the
    // range as it was; each time the range changes or the row moves, the bar goes back to where
    // the row stands, until the user moves it.
    applyAnchor();
    restoring_ = connect(bar, &QScrollBar::rangeChanged, this, &OnGpsList::applyAnchor);
    userScrolled_ = connect(bar, &QScrollBar::actionTriggered, this, &OnGpsList::releaseAnchor);
    following_ = anchor_;
    if (following_) following_->installEventFilter(this);
}

bool OnGpsList::eventFilter(QObject* watched, QEvent* event) {
    if (watched == following_ && event->type() == QEvent::Move) applyAnchor();
    return QWidget::eventFilter(watched, event);
}

void OnGpsList::remeasure() {
    // A scroll area hears of its widget's new height only when it is resized; the body that
    // grows or shrinks in place must tell it, now, so the frame shows the list at its height.
    if (QScrollArea* scroll = enclosingScroll(this)) {
        QEvent request(QEvent::LayoutRequest);
        QCoreApplication::sendEvent(scroll, &request);
    }
}

void OnGpsList::arrange(const std::vector<QWidget*>& wanted) {
    const std::unordered_set<const QWidget*> wantedSet(wanted.begin(), wanted.end());
    // From the end: taking an item out moves all those after it.
    for (int i = static_cast<int>(placed_.size()) - 1; i >= 0; --i)
        if (!wantedSet.contains(placed_[static_cast<std::size_t>(i)])) {
            delete column_->takeAt(i);
            ++placements_;
        }
    std::erase_if(placed_, [&](const QWidget* w) { return !wantedSet.contains(w); });

    const std::vector<const void*> before(placed_.begin(), placed_.end());
    const std::vector<const void*> after(wanted.begin(), wanted.end());
    const std::vector<std::size_t> moves = toPlace(before, after);
    if (moves.empty()) return;
    std::unordered_set<const QWidget*> moving;
    for (const std::size_t i : moves) moving.insert(wanted[i]);
    for (int i = static_cast<int>(placed_.size()) - 1; i >= 0; --i)
        if (moving.contains(placed_[static_cast<std::size_t>(i)])) {
            delete column_->takeAt(i);
            ++placements_;
        }
    for (const std::size_t i : moves) {
        column_->insertWidget(static_cast<int>(i), wanted[i]);
        // Made after the list was shown, a child stays hidden until told.
        wanted[i]->show();
        ++placements_;
    }
    placed_ = wanted;
}

void OnGpsList::refresh() {
    ++builds_;
    if (wasReady_) noteAnchor();
    shown_ = {};
    shown_.quietLine = ongps::quietLine(model_.connection());
    if (shown_.quietLine) {
        // The rows wait, hidden with the body, so that the next read of the unit finds them.
        quiet_->setText(ongps::qtText(*shown_.quietLine));
        if (bodyListed_) {
            // Out of the column and out of sight, but not hidden: showing thousands of rows
            // again costs a frame on its own. Its focus goes, as it would from a hidden row.
            if (QWidget* focus = QApplication::focusWidget(); focus && body_->isAncestorOf(focus))
                focus->clearFocus();
            outer_->removeWidget(body_);
            body_->move(0, -body_->height() - 1);
            bodyListed_ = false;
        }
        quiet_->show();
        releaseAnchor();
        remeasure();
        furniture_ = {quiet_};
        rowOrder_.clear();
        wasReady_ = false;
        return;
    }
    furniture_.clear();
    rowOrder_.clear();
    std::vector<QWidget*> wanted, gone;
    buildReady(wanted, gone);
    arrange(wanted);
    for (QWidget* row : gone) delete row;
    // Headings no longer wanted, or made anew, go once they are out of the column.
    for (auto slot = slots_.begin(); slot != slots_.end();) {
        if (std::find(furniture_.begin(), furniture_.end(), slot->second.widget) ==
            furniture_.end()) {
            retire(slot->second.widget);
            slot = slots_.erase(slot);
        } else {
            ++slot;
        }
    }
    quiet_->hide();
    if (!bodyListed_) {
        outer_->insertWidget(1, body_);
        bodyListed_ = true;
    }
    remeasure();
    holdAnchor();
    wasReady_ = true;
}

void OnGpsList::buildReady(std::vector<QWidget*>& wanted, std::vector<QWidget*>& gone) {
    const bool watch = model_.isWatch();
    const bool handheld = model_.isHandheld();

    const auto missing = ongps::shownMapNames(model_.neededMapsMissing());
    if (!missing.empty()) {
        shown_.warning = ongps::StripText{ongps::missingMapsTitle(missing.size()),
                                          ongps::missingMapsText(missing), std::nullopt};
        wanted.push_back(furniture("warning", stripSaid(*shown_.warning), [this] {
            return new roadbook::WarningStrip(ongps::qtText(shown_.warning->title),
                                              ongps::qtText(shown_.warning->note), body_);
        }));
    }

    if (!watch) {
        const auto& routes = model_.plannerRoutes();
        addStrip(
            "planner", ongps::plannerStrip(routes.size()),
            [this] { model_.selectAll(RowList::plannerRoutes); }, wanted);
        if (routes.empty()) addLine("planner.none", ongps::noPlannerRoutesLine(), wanted);
    }
    keepRows(
        planners_, watch ? std::vector<PlannerRoute>{} : model_.plannerRoutes(),
        [](const PlannerRoute& r) { return r.id; },
        [this](const PlannerRoute& r) { return new PlannerRow(model_, r, body_); },
        [](PlannerRow* row, const PlannerRoute& r) { row->present(r); }, wanted, rowOrder_, gone,
        rowsMade_);

    const auto& deleted = model_.deletedTrips();
    if (!deleted.empty()) addStrip("deleted", ongps::deletedTripsStrip(), {}, wanted);
    keepRows(
        deleted_, deleted, [](const std::string& base) { return base; },
        [this](const std::string& base) {
            auto* row = new DeletedTripRow(model_, base, body_);
            // The planned line is a file; it is read off the main thread.
            Background::run(
                row, "reading a planned line", [base] { return DeletedTripRow::plannedKm(base); },
                [row](Background::Value<std::optional<double>> km) {
                    row->showLength(km ? *km : std::nullopt);
                });
            return row;
        },
        [](DeletedTripRow*, const std::string&) {}, wanted, rowOrder_, gone, rowsMade_);

    const auto& logs = model_.logs();
    if (!logs.empty()) {
        double km = 0;
        std::size_t selected = 0;
        for (const auto& log : logs) {
            km += log.lengthKm;
            if (model_.selection().contains(Selection::log(log.id))) ++selected;
        }
        addStrip(
            "logs", ongps::tripLogsStrip(logs.size(), km, selected),
            [this] { model_.saveLogs(model_.logsToSave()); }, wanted);
    }
    keepRows(
        logs_, logs, [](const TripLog& l) { return l.id; },
        [this](const TripLog& l) { return new TripLogRow(model_, l, body_); },
        [](TripLogRow* row, const TripLog& l) { row->present(l); }, wanted, rowOrder_, gone,
        rowsMade_);

    const auto& items = model_.items();
    addStrip("files", ongps::filesStrip(watch, items.size(), model_.savedPlaces().size()), {},
             wanted);
    if (items.empty()) addLine("files.none", ongps::noFilesLine(watch), wanted);
    const UnitItems index(model_);
    keepRows(
        items_, items, [](const DeviceItem& i) { return i.id; },
        [this, &index](const DeviceItem& i) { return new DeviceItemRow(model_, i, index, body_); },
        [&index](DeviceItemRow* row, const DeviceItem& i) { row->present(i, index); }, wanted,
        rowOrder_, gone, rowsMade_);

    if (!watch) {
        const auto& maps = model_.maps();
        addStrip("maps", ongps::mapsStrip(handheld, maps.size()), {}, wanted);
        if (maps.empty()) addLine("maps.none", ongps::noMapsLine(model_.mapPlace()), wanted);
    }
    keepRows(
        maps_, watch ? std::vector<DeviceFile>{} : model_.maps(),
        [](const DeviceFile& f) { return mapKey(f); },
        [this](const DeviceFile& f) { return new MapRow(model_, f, body_); },
        [](MapRow* row, const DeviceFile& f) { row->present(f); }, wanted, rowOrder_, gone,
        rowsMade_);
}

}  // namespace pathwright::app
