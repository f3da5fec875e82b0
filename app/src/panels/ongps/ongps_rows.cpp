// SPDX-License-Identifier: GPL-3.0-or-later
#include "panels/ongps/ongps_rows.h"

#include <QHBoxLayout>
#include <algorithm>

#include "lines/line_store.h"
#include "look/controls.h"
#include "look/status_glyph.h"
#include "look/theme.h"
#include "state/app_model.h"
#include "state/distance_text.h"
#include "state/send_list.h"
#include "state/unit_changes.h"
#include "state/unit_delete.h"

namespace pathwright::app {

using look::RoadbookRow;
using look::Theme;

namespace {

// Turns the row widget's modifiers into the model's type; the braces fill it by position, shift
// first and then command.
Modifiers keys(look::RowModifiers held) { return {held.shift, held.command}; }

// Finds a record by id with a linear search, or gives null when none has it. The pointer leads
// into the vector passed in, so it holds only until that vector changes. The row handlers
// therefore keep an id and search again at the click.
template <class Record, class Id>
const Record* byID(const std::vector<Record>& records, const Id& id) {
    const auto found =
        std::find_if(records.begin(), records.end(), [&](const Record& r) { return r.id == id; });
    return found == records.end() ? nullptr : &*found;
}

// Compares whether each word is there and what it says, not what it does. Two absent words are
// equal, and the !a test keeps the titles from being read then.
bool sameWord(const std::optional<RoadbookRow::Word>& a,
              const std::optional<RoadbookRow::Word>& b) {
    return a.has_value() == b.has_value() && (!a || a->title == b->title);
}

}  // namespace

// Tells whether two sets of fields would draw the same row. Handlers count only as set or not set,
// since their targets can't be compared: two routes with the same name, length and state are equal
// here though their clicks select different routes. Callers must check the record's identity as
// well. A field left out of this list would not refresh a row when it alone changes.
bool sameLook(const RoadbookRow::Fields& a, const RoadbookRow::Fields& b) {
    return a.title == b.title && a.note == b.note && a.facts == b.facts && a.tag == b.tag &&
           a.tagColor == b.tagColor && a.distance == b.distance && a.unit == b.unit &&
           a.selected == b.selected && a.dimmed == b.dimmed && a.lockedHelp == b.lockedHelp &&
           sameWord(a.hoverWord, b.hoverWord) && sameWord(a.action, b.action) &&
           a.standing == b.standing && a.leadingSymbol == b.leadingSymbol &&
           a.leadingColor == b.leadingColor && bool(a.onSelect) == bool(b.onSelect) &&
           bool(a.onRename) == bool(b.onRename) && bool(a.onDelete) == bool(b.onDelete) &&
           bool(a.onSave) == bool(b.onSave);
}

// Route Planner.

PlannerRow::PlannerRow(AppModel& model, const PlannerRoute& planner, QWidget* parent)
    : RoadbookRow(fieldsFor(model, planner), nullptr, parent), model_(model), id_(planner.id) {
    setObjectName(QStringLiteral("plannerRow"));
}

// Builds the fields afresh and hands them to the row only on a difference, so a re-read that
// changes nothing leaves the row alone. The old id_ is needed for the comparison, so it is
// replaced last.
void PlannerRow::present(const PlannerRoute& planner) {
    Fields now = fieldsFor(model_, planner);
    // Another route's row may look the same, but its gestures call for that route.
    if (planner.id != id_ || !sameLook(now, RoadbookRow::fields())) setFields(std::move(now));
    id_ = planner.id;
}

// Works from its arguments alone, because the constructor calls it for the base class before
// model_ and id_ are set.
RoadbookRow::Fields PlannerRow::fieldsFor(AppModel& model, const PlannerRoute& planner) {
    const FixState fix = model.sendList().fixState(planner);
    Fields f;
    f.title = ongps::qtText(planner.route.name);
    f.note = ongps::qtText(ongps::plannerNote(planner, fix, planner.detoursAreUnavoidable()));
    f.tag = ongps::qtText(ongps::plannerTag(planner));
    f.tagColor = ongps::plannerTagIsSignal(planner) ? Theme::signal()
                                                    : Theme::withAlpha(Theme::ink(), 0.72f);
    f.distance = app::roadbookKm(planner.lengthKm);
    f.unit = QStringLiteral("KM");
    // The selection key is copied into the click handler, which outlives the planner reference.
    // The model is held by reference and must outlive the row.
    const Selection row = Selection::planner(planner.id);
    f.selected = model.selection().contains(row);
    f.dimmed = planner.supersededBy.has_value();
    f.lockedHelp = ongps::qtText(ongps::plannerLockedHelp(model.isHandheld()));
    f.onSelect = [&model, row](look::RowModifiers held) { model.click(row, keys(held)); };
    if (ongps::plannerCanFix(fix))
        f.action = Word{QStringLiteral("FIX"), [&model, id = planner.id] {
                            // The route may have gone since the row was presented; the click then
                            // stages nothing.
                            if (const auto* route = byID(model.plannerRoutes(), id))
                                model.sendList().stageFix(*route);
                        }};
    f.standing = ongps::qtText(ongps::plannerStanding(fix));
    f.leadingSymbol = ongps::qtText(ongps::plannerSymbol(planner));
    f.leadingColor = f.selected ? Theme::signal() : Theme::ink();
    return f;
}

// Deleted trips.

DeletedTripRow::DeletedTripRow(AppModel& model, const std::string& base, QWidget* parent)
    : RoadbookRow(fieldsFor(model, base, std::nullopt), nullptr, parent),
      model_(model),
      base_(base) {
    setObjectName(QStringLiteral("deletedTripRow"));
}

// Whether the row changes trips has to be settled before base_ is overwritten. A length that
// arrives later changes the distance text, which is enough to set the fields again for the same
// trip.
void DeletedTripRow::present(const std::string& base, std::optional<double> km) {
    const bool another = base != base_;
    base_ = base;
    km_ = km;
    Fields now = fieldsFor(model_, base_, km_);
    if (another || !sameLook(now, RoadbookRow::fields())) setFields(std::move(now));
}

// Passes the row's own base_, so present sees the same trip and sets the fields only if the length
// changes what is shown. The argument and base_ are one string there, and assigning it to itself
// is harmless.
void DeletedTripRow::showLength(std::optional<double> km) { present(base_, km); }

RoadbookRow::Fields DeletedTripRow::fieldsFor(AppModel& model, const std::string& base,
                                              std::optional<double> km) {
    Fields f;
    f.title = ongps::qtText(base);
    f.note = ongps::qtText(ongps::deletedTripNote());
    // Tests for a known length, not for a non-zero one: 0 km is still written, while an unknown
    // length leaves the distance at its default.
    if (km) f.distance = app::roadbookKm(*km);
    f.unit = QStringLiteral("KM");
    f.dimmed = true;
    f.onDelete = [&model, base] { model.forgetDeletedTrip(base); };
    f.action =
        Word{QStringLiteral("SEND AGAIN"), [&model, base] { model.sendList().sendAgain(base); }};
    f.leadingSymbol = QStringLiteral("arrow.uturn.backward");
    f.leadingColor = Theme::ink();
    return f;
}

// Gives the length of the stored track of this name, or nothing when the store has none. It uses
// no row and no model, so it can run away from the main thread.
std::optional<double> DeletedTripRow::plannedKm(const std::string& base) {
    const auto line = kit::LineStore::track(base);
    if (!line) return std::nullopt;
    return kit::Geo::lengthKm(line->path());
}

// Trip logs.

TripLogRow::TripLogRow(AppModel& model, const TripLog& log, QWidget* parent)
    : RoadbookRow(fieldsFor(model, log), nullptr, parent), model_(model), id_(log.id) {
    setObjectName(QStringLiteral("tripLogRow"));
}

void TripLogRow::present(const TripLog& log) {
    Fields now = fieldsFor(model_, log);
    if (log.id != id_ || !sameLook(now, RoadbookRow::fields())) setFields(std::move(now));
    id_ = log.id;
}

RoadbookRow::Fields TripLogRow::fieldsFor(AppModel& model, const TripLog& log) {
    Fields f;
    // The title depends on the current time as well as the log, so an unchanged log can still get
    // new fields on a later re-read.
    f.title = ongps::qtText(log.title(model.now()));
    f.note = ongps::qtText(log.note());
    f.distance = app::roadbookKm(log.lengthKm);
    f.unit = QStringLiteral("KM");
    const Selection row = Selection::log(log.id);
    f.selected = model.selection().contains(row);
    f.onSelect = [&model, row](look::RowModifiers held) { model.click(row, keys(held)); };
    // Looks the log up when clicked and saves just that one, as a list of one; a log no longer
    // listed is skipped.
    f.onSave = [&model, id = log.id] {
        if (const auto* found = byID(model.logs(), id)) model.unitChanges().saveLogs({*found});
    };
    f.leadingSymbol = QStringLiteral("point.topleft.down.to.point.bottomright.curvepath");
    f.leadingColor = f.selected ? Theme::signal() : Theme::ink();
    return f;
}

// Files on the unit.

DeviceItemRow::DeviceItemRow(AppModel& model, const DeviceItem& item, const UnitItems& index,
                             QWidget* parent)
    : RoadbookRow(parent), model_(model), id_(item.id) {
    setObjectName(QStringLiteral("deviceItemRow"));
    auto* leading = new QWidget;
    auto* line = new QHBoxLayout(leading);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(7);
    tick_ = new look::CheckSquare(false, leading);
    glyph_ = new look::StatusGlyph({}, Theme::ink(), leading);
    line->addWidget(tick_, 0, Qt::AlignVCenter);
    line->addWidget(glyph_, 0, Qt::AlignVCenter);
    // Connected once for the widget's life. It reads id_ at the click, not a captured id, so it
    // follows the row when present gives it another item.
    QObject::connect(tick_, &look::CheckSquare::clicked, this, [this] {
        if (const auto* found = byID(model_.items(), id_)) model_.unitChanges().toggleMark(*found);
    });
    setLeading(leading);
    // Comes last because present writes to tick_ and glyph_. As id_ already matches the item, this
    // first call sets the fields because they differ from those the base class started with.
    present(item, index);
}

ongps::ItemFacts DeviceItemRow::facts(const AppModel& model, const DeviceItem& item,
                                      const UnitItems& index) {
    ongps::ItemFacts said;
    said.handheld = model.isHandheld();
    said.watch = model.isWatch();
    said.waitingCourse = model.isWaitingCourse(item);
    // Only a track is looked up in the index; for other kinds the answer is false without asking.
    said.trackToFollow = item.kind == DeviceItem::Kind::track && index.isTrackToFollow(item);
    said.storage = model.storageLabel(item.file);
    return said;
}

void DeviceItemRow::present(const DeviceItem& item, const UnitItems& index) {
    const bool another = item.id != id_;
    id_ = item.id;
    const bool isProtected = item.file.isProtected();
    // The tick is a separate widget that sameLook knows nothing of, so it is updated on each call,
    // outside the comparison.
    tick_->setIsOn(model_.unitChanges().marked().contains(item.id));
    // Setting a tooltip sends an event, even for the same text; a re-read sets thousands.
    if (const QString help = ongps::qtText(ongps::tickHelp(isProtected)); tick_->toolTip() != help)
        tick_->setToolTip(help);
    Fields now = fieldsFor(model_, item, index);
    // The symbol must be taken before it is cleared from the fields below; an item without one
    // gives the glyph an empty name.
    glyph_->setSymbol(now.leadingSymbol.value_or(QString()));
    glyph_->setColour(now.leadingColor);
    // The glyph is a widget of its own here; the row paints no second one.
    now.leadingSymbol.reset();
    // Compared after the symbol is cleared, because the fields the row holds had theirs cleared
    // too. With the symbol still in, each re-read of an item that has one would count as a change.
    if (another || !sameLook(now, RoadbookRow::fields())) setFields(std::move(now));
}

RoadbookRow::Fields DeviceItemRow::fieldsFor(AppModel& model, const DeviceItem& item,
                                             const UnitItems& index) {
    const ongps::ItemFacts unit = facts(model, item, index);
    const ongps::ItemStatus status = ongps::itemStatus(item, unit);
    const bool isProtected = item.file.isProtected();
    Fields f;
    f.title = ongps::qtText(item.name);
    f.note = ongps::qtText(status.note);
    f.tag = ongps::qtText(status.tag);
    f.tagColor =
        ongps::itemTagIsSignal(item) ? Theme::signal() : Theme::withAlpha(Theme::ink(), 0.72f);
    // Stops get no distance, whatever lengthKm holds.
    if (item.kind != DeviceItem::Kind::stops) f.distance = app::roadbookKm(item.lengthKm);
    f.unit = QStringLiteral("KM");
    const Selection row = Selection::item(item.id);
    f.selected = model.selection().contains(row);
    // An item with the track status is dimmed until it is marked: unmarked gives true, marked
    // gives false. Other statuses are not dimmed. A change of mark thus changes the fields as well
    // as the tick.
    f.dimmed =
        item.status == DeviceItem::Status::track && !model.unitChanges().marked().contains(item.id);
    if (isProtected) f.lockedHelp = ongps::qtText(ongps::protectedFileHelp());
    f.onSelect = [&model, row](look::RowModifiers held) { model.click(row, keys(held)); };
    const std::string id = item.id;
    if (item.canRename() && !unit.watch)
        f.onRename = [&model, id](const QString& to) {
            if (const auto* found = byID(model.items(), id))
                model.unitChanges().rename(*found, to.toStdString());
        };
    // Delete only records the item as pending. A protected file gets no handler, and has the
    // locked help set above instead.
    if (!isProtected)
        f.onDelete = [&model, id] {
            if (const auto* found = byID(model.items(), id))
                model.unitChanges().setPendingDelete({*found});
        };
    f.leadingSymbol = ongps::qtText(status.symbol);
    f.leadingColor = f.selected ? Theme::signal() : Theme::ink();
    return f;
}

// Maps.

MapRow::MapRow(AppModel& model, const DeviceFile& file, QWidget* parent)
    : RoadbookRow(fieldsFor(model, file), nullptr, parent), model_(model), file_(file) {
    setObjectName(QStringLiteral("mapRow"));
}

// Compares the whole file, not just its id, since the handlers hold a copy of it. file_ is
// replaced only after that comparison.
void MapRow::present(const DeviceFile& file) {
    Fields now = fieldsFor(model_, file);
    // Its delete and backup act on the file as read, so a newer read of it is kept.
    if (file != file_ || !sameLook(now, RoadbookRow::fields())) setFields(std::move(now));
    file_ = file;
}

RoadbookRow::Fields MapRow::fieldsFor(AppModel& model, const DeviceFile& file) {
    // This one answer decides three things together: the row is dimmed, carries the locked help
    // and has no delete. Backup is offered either way.
    const bool garmins = file.isGarminsMap();
    Fields f;
    f.title = ongps::qtText(ongps::mapTitle(file));
    f.note = ongps::qtText(ongps::mapNote(file, model.storageLabel(file)));
    // The distance field carries the file's size here, with MB as its unit.
    f.distance = ongps::qtText(ongps::mapMegabytes(file.size));
    f.unit = QStringLiteral("MB");
    f.dimmed = garmins;
    if (garmins) f.lockedHelp = ongps::qtText(ongps::garminsMapHelp());
    // The file as read: a delete or backup of a map that has since gone fails in the app state.
    if (!garmins) f.onDelete = [&model, file] { model.unitChanges().setPendingMapDelete(file); };
    f.onSave = [&model, file] { model.unitChanges().backUp(file); };
    f.leadingSymbol = QStringLiteral("map");
    f.leadingColor = Theme::ink();
    return f;
}

// The storage id is part of the key so that equal file ids on two storages stay apart. The colon
// keeps the numbers separate: storage 1 with file 23 gives 1:23 and storage 12 with file 3 gives
// 12:3, where both would otherwise be 123.
std::string mapKey(const DeviceFile& file) {
    return std::to_string(file.storageID) + ":" + std::to_string(file.id);
}

}  // namespace pathwright::app
