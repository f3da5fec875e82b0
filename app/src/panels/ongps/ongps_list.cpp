// SPDX-License-Identifier: GPL-3.0-or-later
#include "panels/ongps/ongps_list.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>

#include "async/background.h"
#include "look/controls.h"
#include "look/keyed_rows.h"
#include "panels/ongps/ongps_rows.h"
#include "panels/roadbook/list_strips.h"
#include "state/app_model.h"
#include "state/send_list.h"
#include "state/unit_changes.h"
#include "state/unit_delete.h"

namespace pathwright::app {

namespace {

// A list never given a width measures at the width a row asks for.
constexpr int unsizedWidth = 360;
// Spare widgets of one kind kept for reuse beyond those a view needs.
constexpr std::size_t mostSpares = 48;

using look::retire;

std::string stripSaid(const ongps::StripText& text) {
    return text.title + '\n' + text.note + '\n' + text.action.value_or(std::string());
}

int furnitureHeight(const QWidget* widget, int width) {
    const int wanted =
        widget->hasHeightForWidth() ? widget->heightForWidth(width) : widget->sizeHint().height();
    // A fixed height wins over what a layout inside would make of the width.
    return std::clamp(wanted, widget->minimumHeight(), widget->maximumHeight());
}

template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

std::string plannerKey(const PlannerRoute& r) { return "p:" + r.id; }
std::string deletedKey(const std::string& base) { return "d:" + base; }
std::string logKey(const TripLog& l) { return "l:" + l.id; }
std::string itemKey(const DeviceItem& i) { return "i:" + i.id; }
std::string mapRowKey(const DeviceFile& f) { return "m:" + mapKey(f); }

// The record an entry was made for, while it is still where the entry found it.
template <class Record, class Key>
const Record* recordAt(const std::vector<Record>& records, std::size_t index,
                       const std::string& key, Key keyOf) {
    if (index >= records.size()) return nullptr;
    return keyOf(records[index]) == key ? &records[index] : nullptr;
}

}  // namespace

// The list's column: as tall as every row, holding widgets only for those in view.
class OnGpsList::Sheet : public QWidget {
  public:
    Sheet(OnGpsList& list, QWidget* parent) : QWidget(parent), list_(list) {
        setObjectName(QStringLiteral("onGpsSheet"));
        // Its height comes from its width; a fixed policy would make a layout take the hint's
        // height, for whatever width the hint was asked at, as the least.
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    QSize sizeHint() const override {
        return {unsizedWidth, list_.contentHeightFor(width() > 0 ? width() : unsizedWidth)};
    }
    QSize minimumSizeHint() const override {
        return {look::RoadbookRow::leadingWidth + look::RoadbookRow::distanceWidth + 80, 0};
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return list_.contentHeightFor(width); }

  protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        list_.place();
    }
    void showEvent(QShowEvent* event) override {
        QWidget::showEvent(event);
        list_.place();
    }
    void moveEvent(QMoveEvent* event) override {
        QWidget::moveEvent(event);
        list_.place();
    }

  private:
    OnGpsList& list_;
};

std::pair<std::size_t, std::size_t> OnGpsList::inRange(const std::vector<int>& tops, int total,
                                                       int from, int to) {
    if (tops.empty() || to <= from || to <= 0 || from >= total) return {0, 0};
    // The first entry whose bottom (the next one's top) is below `from`, and the first whose
    // top is at or below `to`.
    const auto first = std::upper_bound(tops.begin(), tops.end(), from);
    const auto last = std::lower_bound(tops.begin(), tops.end(), to);
    const std::size_t begin = first == tops.begin() ? 0 : (first - tops.begin()) - 1;
    return {begin, static_cast<std::size_t>(last - tops.begin())};
}

QString OnGpsList::heightKey(const look::RoadbookRow::Fields& f) {
    // Everything that can wrap, or take room from the text beside it; the title is cut to
    // one line and the distance stands in its own column.
    constexpr QChar cut(0x1f);
    QString key = f.note;
    key += cut;
    if (f.facts) key += *f.facts;
    key += cut;
    if (f.tag) key += *f.tag;
    key += cut;
    if (f.hoverWord) key += f.hoverWord->title;
    key += cut;
    key += QChar(u'0' + (f.onRename ? 1 : 0) + (f.onDelete ? 2 : 0) + (f.onSave ? 4 : 0) +
                 (f.lockedHelp ? 8 : 0));
    key += cut;
    if (f.action) key += f.action->title;
    key += cut;
    if (f.standing) key += *f.standing;
    return key;
}

template <class F>
bool OnGpsList::withRecord(const Entry& e, F&& act) const {
    switch (e.kind) {
        case Kind::planner:
            if (const auto* r = recordAt(model_.plannerRoutes(), e.record, e.key, plannerKey))
                return act(*r), true;
            break;
        case Kind::deleted:
            if (const auto* r = recordAt(model_.deletedTrips(), e.record, e.key, deletedKey))
                return act(*r), true;
            break;
        case Kind::log:
            if (const auto* r = recordAt(model_.logs(), e.record, e.key, logKey))
                return act(*r), true;
            break;
        case Kind::item:
            if (const auto* r = recordAt(model_.items(), e.record, e.key, itemKey); r && unitIndex_)
                return act(*r), true;
            break;
        case Kind::map:
            if (const auto* r = recordAt(model_.maps(), e.record, e.key, mapRowKey))
                return act(*r), true;
            break;
        case Kind::furniture:
            break;
    }
    return false;
}

OnGpsList::OnGpsList(AppModel& model, QWidget* parent)
    : QWidget(parent),
      model_(model),
      quiet_(new look::QuietLine(QString(), this)),
      sheet_(new Sheet(*this, this)) {
    setObjectName(QStringLiteral("onGpsList"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(quiet_);
    outer->addWidget(sheet_);
    outer->addStretch(1);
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

QWidget* OnGpsList::builtRow(const std::string& key) {
    if (placeDue_) place();
    return built_.find(key);
}

PlannerRow* OnGpsList::plannerRow(const std::string& id) {
    return static_cast<PlannerRow*>(builtRow("p:" + id));
}

DeletedTripRow* OnGpsList::deletedTripRow(const std::string& base) {
    return static_cast<DeletedTripRow*>(builtRow("d:" + base));
}

TripLogRow* OnGpsList::tripLogRow(const std::string& id) {
    return static_cast<TripLogRow*>(builtRow("l:" + id));
}

DeviceItemRow* OnGpsList::itemRow(const std::string& id) {
    return static_cast<DeviceItemRow*>(builtRow("i:" + id));
}

MapRow* OnGpsList::mapRow(const std::string& key) {
    return static_cast<MapRow*>(builtRow("m:" + key));
}

std::vector<QWidget*> OnGpsList::rows() {
    if (placeDue_) place();
    return built_.rows();
}

std::optional<QRect> OnGpsList::itemRect(const std::string& id) const {
    const auto found = index_.find("i:" + id);
    if (found == index_.end()) return std::nullopt;
    const int width = measuredWidth();
    measureAt(width);
    return QRect(0, tops_[found->second], width, heights_[found->second]);
}

int OnGpsList::contentHeight() const {
    const int width = measuredWidth();
    measureAt(width);
    return total_;
}

QWidget* OnGpsList::furniture(const std::string& slot, const std::string& said,
                              const std::function<QWidget*()>& make) {
    Furniture& kept = slots_[slot];
    if (!kept.widget || kept.said != said) {
        if (kept.widget) retire(kept.widget);
        kept.widget = make();
        kept.said = said;
        // Made after the list was shown, a child stays hidden until told.
        kept.widget->show();
    }
    furniture_.push_back(kept.widget);
    Entry entry;
    entry.key = "f:" + slot;
    entry.widget = kept.widget;
    entries_.push_back(std::move(entry));
    ++furnitureCount_;
    return kept.widget;
}

void OnGpsList::addStrip(const std::string& slot, const ongps::StripText& text,
                         std::function<void()> action) {
    furniture(slot, stripSaid(text), [&] {
        std::optional<roadbook::SubStrip::Action> button;
        if (text.action && action)
            button = roadbook::SubStrip::Action{ongps::qtText(*text.action), std::move(action)};
        return new roadbook::SubStrip(ongps::qtText(text.title), ongps::qtText(text.note), button,
                                      sheet_);
    });
    shown_.strips.push_back(text);
}

void OnGpsList::addLine(const std::string& slot, const std::string& text) {
    furniture(slot, text, [&] { return new look::QuietLine(ongps::qtText(text), sheet_); });
    shown_.lines.push_back(text);
}

void OnGpsList::addRow(Kind kind, std::string key, std::size_t record,
                       const look::RoadbookRow::Fields& fields) {
    // An id twice: one row stands for it.
    if (index_.contains(key)) return;
    Entry entry;
    entry.kind = kind;
    entry.key = std::move(key);
    entry.record = record;
    entry.heightKey = heightKey(fields);
    // With the fields at hand, a list that has its width measures a new kind of row now.
    if (sheet_->testAttribute(Qt::WA_Resized)) rowHeight(entry, measuredWidth(), &fields);
    entries_.push_back(std::move(entry));
    index_.emplace(entries_.back().key, entries_.size() - 1);
}

void OnGpsList::refresh() {
    ++builds_;
    presented_.clear();
    if (wasReady_) noteAnchor();
    shown_ = {};
    furniture_.clear();
    entries_.clear();
    index_.clear();
    furnitureCount_ = 0;
    measuredAt_ = -1;
    unitIndex_.reset();
    shown_.quietLine = ongps::quietLine(model_.connection());
    if (shown_.quietLine) {
        // The rows wait, hidden with the sheet, for the next read of the unit to find them.
        quiet_->setText(ongps::qtText(*shown_.quietLine));
        // The focus goes with the rows, not on to whatever widget comes next.
        if (QWidget* focus = QApplication::focusWidget(); focus && sheet_->isAncestorOf(focus))
            focus->clearFocus();
        sheet_->hide();
        quiet_->show();
        releaseAnchor();
        remeasure();
        furniture_ = {quiet_};
        wasReady_ = false;
        return;
    }
    buildReady();
    // Headings no longer wanted, or made anew, go.
    for (auto slot = slots_.begin(); slot != slots_.end();) {
        if (std::find(furniture_.begin(), furniture_.end(), slot->second.widget) ==
            furniture_.end()) {
            retire(slot->second.widget);
            slot = slots_.erase(slot);
        } else {
            ++slot;
        }
    }
    // The rows whose record is gone, and a planned length no longer asked for.
    built_.release([&](const std::string& key, QWidget* row) {
        if (index_.contains(key)) return false;
        retire(row);
        return true;
    });
    std::erase_if(plannedKm_,
                  [&](const auto& known) { return !index_.contains("d:" + known.first); });
    readPlannedLengths();

    // The rows are placed once, where the view comes back to, not first at the top as the
    // sheet shows and the range grows.
    placing_ = true;
    quiet_->hide();
    sheet_->show();
    sheet_->updateGeometry();
    remeasure();
    holdAnchor();
    placing_ = false;
    // Never seen, the list makes its rows once it is shown, at the width it is shown at;
    // rows it has show the new read now.
    placeDue_ = true;
    if (sheet_->isVisible() || !built_.rows().empty()) place();
    wasReady_ = true;
}

void OnGpsList::buildReady() {
    const bool watch = model_.isWatch();
    const bool handheld = model_.isHandheld();

    const auto missing = ongps::shownMapNames(model_.sendList().neededMapsMissing());
    if (!missing.empty()) {
        shown_.warning = ongps::StripText{ongps::missingMapsTitle(missing.size()),
                                          ongps::missingMapsText(missing), std::nullopt};
        furniture("warning", stripSaid(*shown_.warning), [this] {
            return new roadbook::WarningStrip(ongps::qtText(shown_.warning->title),
                                              ongps::qtText(shown_.warning->note), sheet_);
        });
    }

    if (!watch) {
        const auto& routes = model_.plannerRoutes();
        addStrip("planner", ongps::plannerStrip(routes.size()),
                 [this] { model_.selectAll(RowList::plannerRoutes); });
        if (routes.empty()) addLine("planner.none", ongps::noPlannerRoutesLine());
        for (std::size_t i = 0; i < routes.size(); ++i)
            addRow(Kind::planner, plannerKey(routes[i]), i,
                   PlannerRow::fieldsFor(model_, routes[i]));
    }

    const auto& deleted = model_.deletedTrips();
    if (!deleted.empty()) addStrip("deleted", ongps::deletedTripsStrip(), {});
    for (std::size_t i = 0; i < deleted.size(); ++i)
        addRow(Kind::deleted, deletedKey(deleted[i]), i,
               DeletedTripRow::fieldsFor(model_, deleted[i], std::nullopt));

    const auto& logs = model_.logs();
    if (!logs.empty()) {
        double km = 0;
        std::size_t selected = 0;
        for (const auto& log : logs) {
            km += log.lengthKm;
            if (model_.selection().contains(Selection::log(log.id))) ++selected;
        }
        addStrip("logs", ongps::tripLogsStrip(logs.size(), km, selected),
                 [this] { model_.unitChanges().saveLogs(model_.unitChanges().logsToSave()); });
    }
    for (std::size_t i = 0; i < logs.size(); ++i)
        addRow(Kind::log, logKey(logs[i]), i, TripLogRow::fieldsFor(model_, logs[i]));

    const auto& items = model_.items();
    addStrip("files", ongps::filesStrip(watch, items.size(), model_.savedPlaces().size()), {});
    if (items.empty()) addLine("files.none", ongps::noFilesLine(watch));
    unitIndex_ = std::make_unique<UnitItems>(model_);
    for (std::size_t i = 0; i < items.size(); ++i)
        addRow(Kind::item, itemKey(items[i]), i,
               DeviceItemRow::fieldsFor(model_, items[i], *unitIndex_));

    if (!watch) {
        const auto& maps = model_.maps();
        addStrip("maps", ongps::mapsStrip(handheld, maps.size()), {});
        if (maps.empty()) addLine("maps.none", ongps::noMapsLine(model_.sendList().mapPlace()));
        for (std::size_t i = 0; i < maps.size(); ++i)
            addRow(Kind::map, mapRowKey(maps[i]), i, MapRow::fieldsFor(model_, maps[i]));
    }
}

void OnGpsList::readPlannedLengths() {
    for (const auto& base : model_.deletedTrips()) {
        if (plannedKm_.contains(base)) continue;
        plannedKm_.emplace(base, std::nullopt);
        // The planned line is a file; it is read off the main thread.
        Background::run(
            this, "reading a planned line", [base] { return DeletedTripRow::plannedKm(base); },
            [this, base](Background::Value<std::optional<double>> km) {
                const auto known = plannedKm_.find(base);
                if (known == plannedKm_.end()) return;
                known->second = km ? *km : std::nullopt;
                if (QWidget* row = built_.find("d:" + base))
                    static_cast<DeletedTripRow*>(row)->showLength(known->second);
            });
    }
}

int OnGpsList::measuredWidth() const {
    return sheet_->testAttribute(Qt::WA_Resized) && sheet_->width() > 0 ? sheet_->width()
                                                                        : unsizedWidth;
}

int OnGpsList::rowHeight(const Entry& entry, int width,
                         const look::RoadbookRow::Fields* known) const {
    if (entry.widget) return furnitureHeight(entry.widget, width);
    Heights* cache = nullptr;
    for (Heights& one : heightCache_)
        if (one.width == width) cache = &one;
    if (!cache) {
        cache = &heightCache_[nextCache_];
        nextCache_ = (nextCache_ + 1) % heightCache_.size();
        cache->width = width;
        cache->byKey.clear();
    }
    if (const auto found = cache->byKey.constFind(entry.heightKey);
        found != cache->byKey.constEnd())
        return *found;
    const std::optional<look::RoadbookRow::Fields> fields =
        known ? std::optional(*known) : fieldsOf(entry);
    // A record gone from under its entry: the refresh on its way measures it.
    if (!fields) return look::RoadbookRow::minimumHeight;
    // Rows of one key wrap alike; one stand-in row, never shown, measures them all.
    const look::RoadbookRow measuring(*fields);
    const int height = std::max(1, measuring.heightForWidth(width));
    cache->byKey.insert(entry.heightKey, height);
    return height;
}

std::optional<look::RoadbookRow::Fields> OnGpsList::fieldsOf(const Entry& entry) const {
    std::optional<look::RoadbookRow::Fields> fields;
    withRecord(entry, Overloaded{
                          [&](const PlannerRoute& r) { fields = PlannerRow::fieldsFor(model_, r); },
                          [&](const std::string& base) {
                              fields = DeletedTripRow::fieldsFor(model_, base, std::nullopt);
                          },
                          [&](const TripLog& l) { fields = TripLogRow::fieldsFor(model_, l); },
                          [&](const DeviceItem& i) {
                              fields = DeviceItemRow::fieldsFor(model_, i, *unitIndex_);
                          },
                          [&](const DeviceFile& m) { fields = MapRow::fieldsFor(model_, m); },
                      });
    return fields;
}

void OnGpsList::measureAt(int width) const {
    if (measuredAt_ == width) return;
    tops_.resize(entries_.size());
    heights_.resize(entries_.size());
    int top = 0;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        tops_[i] = top;
        heights_[i] = rowHeight(entries_[i], width);
        top += heights_[i];
    }
    total_ = top;
    measuredAt_ = width;
}

int OnGpsList::contentHeightFor(int width) const {
    if (measuredAt_ == width) return total_;
    // Asked of another width, the list measures it without leaving its own.
    int total = 0;
    for (const Entry& entry : entries_) total += rowHeight(entry, width);
    return total;
}

QScrollArea* OnGpsList::enclosingScroll() const {
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (auto* scroll = qobject_cast<QScrollArea*>(w)) return scroll;
    return nullptr;
}

void OnGpsList::watchScroll(QScrollArea* scroll) {
    QScrollBar* bar = scroll ? scroll->verticalScrollBar() : nullptr;
    if (bar == watched_) return;
    if (watched_) disconnect(watched_, nullptr, this, nullptr);
    watched_ = bar;
    if (bar) connect(bar, &QScrollBar::valueChanged, this, &OnGpsList::place);
}

std::pair<int, int> OnGpsList::viewWindow() const {
    QScrollArea* scroll = enclosingScroll();
    if (!scroll || !scroll->widget() || !scroll->widget()->isAncestorOf(sheet_)) return {0, total_};
    // What the viewport shows, and half of it again above and below.
    const QWidget* view = scroll->viewport();
    const int top = -sheet_->mapTo(view, QPoint(0, 0)).y();
    const int margin = std::max(view->height() / 2, look::RoadbookRow::minimumHeight);
    return {top - margin, top + view->height() + margin};
}

void OnGpsList::place() {
    // While a change waits for its refresh, the records may have moved under the entries.
    if (placing_ || scheduled_ || !sheet_->isVisibleTo(this)) return;
    placing_ = true;
    placeDue_ = false;
    watchScroll(enclosingScroll());
    const int width = measuredWidth();
    measureAt(width);
    const auto [from, to] = viewWindow();
    const auto [first, last] = inRange(tops_, total_, from, to);

    const auto put = [&](QWidget* widget, std::size_t i) {
        const QRect at(0, tops_[i], width, heights_[i]);
        if (widget->geometry() != at) {
            widget->setGeometry(at);
            ++placements_;
        }
    };
    // First the rows that leave the view give up their widgets, so those that come, even a
    // whole view away, take them. Out of view, a row being renamed stays, its field open with
    // its text; a row whose record went retires as the build ends.
    std::vector<std::size_t> renamed;
    built_.release([&](const std::string& key, QWidget* row) {
        const auto at = index_.find(key);
        if (at == index_.end() || (at->second >= first && at->second < last)) return false;
        if (static_cast<look::RoadbookRow*>(row)->editing()) {
            renamed.push_back(at->second);
            return false;
        }
        presented_.erase(key);
        spare(entries_[at->second].kind, row);
        return true;
    });
    std::sort(renamed.begin(), renamed.end());
    // Taken from the top down, the rows are in the list's order.
    const auto take = [&](std::size_t i, bool inView) {
        const Entry& entry = entries_[i];
        if (entry.widget) return;
        const auto taken = built_.take(entry.key, [&] { return rowFor(entry); });
        if (!taken.row) return;
        // A row kept from the last place() shows a new read once.
        if (!presented_.contains(entry.key) && presentRow(taken.row, entry))
            presented_.insert(entry.key);
        put(taken.row, i);
        if (inView && taken.row->isHidden()) taken.row->show();
    };
    const auto below = std::lower_bound(renamed.begin(), renamed.end(), last);
    for (auto at = renamed.begin(); at != below; ++at) take(*at, false);
    for (std::size_t i = first; i < last; ++i) take(i, true);
    for (auto at = below; at != renamed.end(); ++at) take(*at, false);
    built_.keepTaken();
    // Headings are few: each is always in its place.
    for (std::size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].widget) put(entries_[i].widget, i);
    placing_ = false;
}

QWidget* OnGpsList::rowFor(const Entry& entry) {
    auto& spares = spares_[static_cast<std::size_t>(entry.kind)];
    if (!spares.empty() && presentRow(spares.back(), entry)) {
        QWidget* row = spares.back();
        spares.pop_back();
        ++placements_;
        presented_.insert(entry.key);
        return row;
    }
    QWidget* made = nullptr;
    withRecord(entry, Overloaded{
                          [&](const PlannerRoute& r) { made = new PlannerRow(model_, r, sheet_); },
                          [&](const std::string& base) {
                              auto* row = new DeletedTripRow(model_, base, sheet_);
                              if (const auto known = plannedKm_.find(base);
                                  known != plannedKm_.end() && known->second)
                                  row->showLength(known->second);
                              made = row;
                          },
                          [&](const TripLog& l) { made = new TripLogRow(model_, l, sheet_); },
                          [&](const DeviceItem& i) {
                              made = new DeviceItemRow(model_, i, *unitIndex_, sheet_);
                          },
                          [&](const DeviceFile& m) { made = new MapRow(model_, m, sheet_); },
                      });
    if (made) {
        ++rowsMade_;
        ++placements_;
        presented_.insert(entry.key);
    }
    return made;
}

bool OnGpsList::presentRow(QWidget* row, const Entry& entry) {
    return withRecord(
        entry,
        Overloaded{
            [&](const PlannerRoute& r) { static_cast<PlannerRow*>(row)->present(r); },
            [&](const std::string& base) {
                const auto known = plannedKm_.find(base);
                static_cast<DeletedTripRow*>(row)->present(
                    base, known == plannedKm_.end() ? std::nullopt : known->second);
            },
            [&](const TripLog& l) { static_cast<TripLogRow*>(row)->present(l); },
            [&](const DeviceItem& i) { static_cast<DeviceItemRow*>(row)->present(i, *unitIndex_); },
            [&](const DeviceFile& m) { static_cast<MapRow*>(row)->present(m); },
        });
}

void OnGpsList::spare(Kind kind, QWidget* row) {
    auto& spares = spares_[static_cast<std::size_t>(kind)];
    if (spares.size() >= mostSpares) return retire(row);
    // Hidden, it lets go of the pointer's hover and of the focus.
    row->hide();
    spares.push_back(row);
}

int OnGpsList::listOffset() const {
    QScrollArea* scroll = enclosingScroll();
    if (!scroll || !scroll->widget() || !scroll->widget()->isAncestorOf(this)) return 0;
    return mapTo(scroll->widget(), QPoint(0, 0)).y();
}

void OnGpsList::noteAnchor() {
    QScrollArea* scroll = enclosingScroll();
    if (!scroll || sheet_->isHidden()) return;
    anchor_.reset();
    const int value = scroll->verticalScrollBar()->value();
    anchorOffset_ = value;
    if (value <= 0 || entries_.empty()) return;
    measureAt(measuredWidth());
    // The row under the pointer when it is over the list, else the one at the top of the view.
    QWidget* view = scroll->viewport();
    const QPoint pointer = view->mapFromGlobal(QCursor::pos());
    const int y = view->rect().contains(pointer) ? pointer.y() : 0;
    const int inSheet = sheet_->mapFrom(view, QPoint(0, y)).y();
    auto at = std::upper_bound(tops_.begin(), tops_.end(), inSheet);
    if (at != tops_.begin()) --at;
    const auto index = static_cast<std::size_t>(at - tops_.begin());
    anchor_ = entries_[index].key;
    anchorOffset_ = tops_[index] + listOffset() - value;
}

int OnGpsList::anchorTarget() const {
    // Without a row to follow (none, or it went), the offset is the bar's value to go back to.
    // Listed, the sheet stands at the top of the list, even before the layout has put it back.
    if (anchor_)
        if (const auto found = index_.find(*anchor_); found != index_.end()) {
            measureAt(measuredWidth());
            return std::max(0, tops_[found->second] + listOffset() - anchorOffset_);
        }
    return std::max(0, anchorOffset_);
}

void OnGpsList::applyAnchor() {
    QScrollArea* scroll = enclosingScroll();
    if (!scroll) return;
    QScrollBar* bar = scroll->verticalScrollBar();
    const int to = anchorTarget();
    if (bar->maximum() >= to && bar->value() != to) bar->setValue(to);
}

void OnGpsList::releaseAnchor() {
    QObject::disconnect(restoring_);
    QObject::disconnect(userScrolled_);
}

void OnGpsList::holdAnchor() {
    releaseAnchor();
    QScrollArea* scroll = enclosingScroll();
    if (!scroll || (!anchor_ && anchorOffset_ <= 0)) return;
    QScrollBar* bar = scroll->verticalScrollBar();
    // The scroll area learns the list's new height over a turn or two, and the width it lays
    // the rows out at may change the heights above; each time the range changes, the bar goes
    // back to where the row stands, until the user moves it.
    applyAnchor();
    restoring_ = connect(bar, &QScrollBar::rangeChanged, this, &OnGpsList::applyAnchor);
    userScrolled_ = connect(bar, &QScrollBar::actionTriggered, this, &OnGpsList::releaseAnchor);
}

void OnGpsList::remeasure() {
    // A scroll area hears of its widget's new height only when it is resized; the list that
    // grows or shrinks in place must tell it, now, so the frame shows the list at its height.
    if (QScrollArea* scroll = enclosingScroll()) {
        QEvent request(QEvent::LayoutRequest);
        QCoreApplication::sendEvent(scroll, &request);
    }
}

}  // namespace pathwright::app
