// SPDX-License-Identifier: GPL-3.0-or-later
#include "panels/tosend/tosend_rows.h"

#include <fmt/format.h>

#include <QHBoxLayout>
#include <QLabel>
#include <algorithm>

#include "look/controls.h"
#include "look/status_glyph.h"
#include "look/theme.h"
#include "look/type.h"
#include "panels/tosend/tosend_texts.h"
#include "state/app_model.h"
#include "state/distance_text.h"
#include "state/history/history_keeper.h"
#include "state/send_list.h"

namespace pathwright::app::tosend {

using look::Theme;

namespace {

// Turns the records of the send list into row fields and shows them in rows that stay alive
// between refreshes. Each fieldsOf builds a Fields value from one record, the shared RowContext
// and the model; present hands it to the row only when sameShown finds a difference, then sets the
// tick. Control flows back by record id: a click or a row callback changes the send list or the
// selection, and a row keeps no record of its own.
QString qs(const std::string& s) { return QString::fromStdString(s); }

// The result points into the container passed in, so it is good only while that container lives
// and is not changed. It is null when no record has the id.
template <class Records>
const auto* firstRecord(const Records& records, const Uuid& id) {
    auto found = std::find_if(records.begin(), records.end(),
                              [&](const auto& record) { return record.id == id; });
    return found == records.end() ? nullptr : &*found;
}

// The optional is tested first, so a stage that replaces nothing is never dereferenced. The names
// must match exactly, case included.
bool blocks(const RowContext& context, const std::optional<std::string>& replaces) {
    return replaces && std::find(context.blocking.begin(), context.blocking.end(), *replaces) !=
                           context.blocking.end();
}

}  // namespace

// The values are matched to the members by position. Swapping the two bools in the struct would
// still compile, so a change of order there must be made here too.
RowContext RowContext::of(const AppModel& model) {
    return {model.isWatch(), model.connection().is<Connection::Ready>(),
            model.sendList().oldRoutesBlockingSend(), model.sendList().mapPlace()};
}

// Only the tick exists at first. The number and the symbol are made at their first use and added
// to the right of it, so a row has just the one it asks for.
TickColumn::TickColumn(QWidget* parent)
    : QWidget(parent), tick_(new look::CheckSquare(false, this)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(7);
    row->addWidget(tick_, 0, Qt::AlignVCenter);
}

void TickColumn::showNumber(int number, bool selected) {
    if (!number_) {
        number_ = new QLabel(this);
        number_->setFont(look::faceFont(look::Face::DinCondensed, 25));
        number_->setContentsMargins(0, 5, 0, 0);
        static_cast<QHBoxLayout*>(layout())->addWidget(number_, 0, Qt::AlignVCenter);
    }
    // Padded to two digits: 7 shows as "07", 12 as "12" and 120 stays "120".
    number_->setText(qs(fmt::format("{:02d}", number)));
    const QColor colour = selected ? Theme::signal() : Theme::ink();
    // The text is already set at this point, so leaving early skips only the palette change when
    // the colour is the same as before.
    if (number_->palette().color(QPalette::WindowText) == colour) return;
    QPalette palette = number_->palette();
    palette.setColor(QPalette::WindowText, colour);
    number_->setPalette(palette);
}

void TickColumn::showSymbol(const QString& symbol) {
    if (!glyph_) {
        glyph_ = new look::StatusGlyph(symbol, Theme::ink(), this);
        static_cast<QHBoxLayout*>(layout())->addWidget(glyph_, 0, Qt::AlignVCenter);
    }
    glyph_->setSymbol(symbol);
}

// The callbacks are left out because they capture only the model and the record id, so the old
// ones still act correctly. A newly shown field must be compared here too, or a change to it alone
// would never reach the row.
bool sameShown(const look::RoadbookRow::Fields& a, const look::RoadbookRow::Fields& b) {
    return a.title == b.title && a.note == b.note && a.facts == b.facts && a.tag == b.tag &&
           a.tagColor == b.tagColor && a.distance == b.distance && a.unit == b.unit &&
           a.selected == b.selected && a.dimmed == b.dimmed;
}

// The new value is the opposite of the record's own flag, not of what the tick shows, so the send
// list decides even when the row lags behind it.
void toggleStage(AppModel& model, const Uuid& id) {
    if (const auto* stage = firstRecord(model.sendList().stages(), id))
        model.sendList().setStageIncluded(id, !stage->include);
}

void toggleStopSet(AppModel& model, const Uuid& id) {
    if (const auto* set = firstRecord(model.sendList().stopSets(), id))
        model.sendList().setStopSetIncluded(id, !set->include);
}

void toggleMapStage(AppModel& model, const Uuid& id) {
    if (const auto* map = firstRecord(model.sendList().mapStages(), id))
        model.sendList().setMapIncluded(id, !map->include);
}

// Stages.

StageRow::StageRow(AppModel& model, const Uuid& id, QWidget* parent)
    : RoadbookRow(parent), model_(model), id_(id), column_(new TickColumn) {
    setObjectName(QStringLiteral("stageRow"));
    setLeading(column_);
    // With the row as context object, Qt drops the connection when the row is destroyed, so the
    // lambda cannot run on a dead row.
    connect(column_->tick(), &QAbstractButton::clicked, this, [this] { toggleStage(model_, id_); });
}

look::RoadbookRow::Fields StageRow::fieldsOf(AppModel& model, const Stage& stage,
                                             const RowContext& context) {
    StageNoteFacts note;
    note.watch = context.watch;
    note.source = stage.source;
    note.pins = static_cast<std::int64_t>(stage.route.points.size());
    // The app state keeps the core's answers per stage; a refresh asks the core only for a stage
    // whose route or rules changed.
    if (const auto* facts = model.sendList().stageFacts(stage.id)) {
        // Without cached facts the note keeps its defaults of one part, no warning and no track,
        // and so names the pins alone.
        note.parts = static_cast<std::int64_t>(facts->parts.size());
        note.pinWarning = facts->pinWarning.has_value();
        note.track = facts->trackToFollow.has_value();
    }
    const auto& points = stage.route.points;
    // Skips the first and last points, which are the ends of the route: of 5 points only 1, 2 and
    // 3 are checked. Writing i + 1 < size() instead of i < size() - 1 keeps an empty route from
    // wrapping round to a huge unsigned bound.
    for (std::size_t i = 1; i + 1 < points.size(); ++i)
        if (points[i].kind == kit::RoutePointKind::via) ++note.stops;
    note.held = stage.held;
    // A stage can replace a trip without waiting for it. The tag then appears alone; the signal
    // colour and the note's warning are added only while that trip blocks sending.
    const bool waiting = blocks(context, stage.replaces);
    if (waiting) note.waitsFor = stage.replaces;

    Fields f;
    f.title = qs(stage.name);
    f.note = stageNote(note);
    const auto& figures = model.historyKeeper().state().stageFigures;
    if (auto found = figures.find(stage.id.text()); found != figures.end())
        f.facts = stageFacts(found->second);
    if (stage.replaces) f.tag = QStringLiteral("REPLACES ") + qs(*stage.replaces).toUpper();
    if (waiting) f.tagColor = Theme::signal();
    f.distance = app::roadbookKm(stage.lengthKm);
    f.unit = QStringLiteral("KM");
    f.selected = model.selection().count(Selection::stage(stage.id)) > 0;
    f.dimmed = !stage.include;
    // The callbacks outlive the stage reference, and present may keep them over many refreshes, so
    // they hold a copy of the id and a pointer to the model, which must outlive the row.
    const Uuid id = stage.id;
    AppModel* m = &model;
    f.onSelect = [m, id](look::RowModifiers keys) {
        m->click(Selection::stage(id), Modifiers{keys.shift, keys.command});
    };
    f.onRename = [m, id](const QString& name) { m->sendList().rename(id, name.toStdString()); };
    f.onDelete = [m, id] { m->sendList().remove(id); };
    return f;
}

void StageRow::present(Fields f, bool include, int number) {
    // Read before the next line may move f away.
    const bool selected = f.selected;
    if (!sameShown(fields(), f)) setFields(std::move(f));
    // The tick and the number are not part of Fields, so they are set on every call: a stage can
    // change its position while its texts stay the same.
    column_->tick()->setIsOn(include);
    column_->showNumber(number, selected);
}

// Stop sets.

StopSetRow::StopSetRow(AppModel& model, const Uuid& id, QWidget* parent)
    : RoadbookRow(parent), model_(model), id_(id), column_(new TickColumn) {
    setObjectName(QStringLiteral("stopSetRow"));
    setLeading(column_);
    column_->showSymbol(QStringLiteral("mappin"));
    connect(column_->tick(), &QAbstractButton::clicked, this,
            [this] { toggleStopSet(model_, id_); });
}

look::RoadbookRow::Fields StopSetRow::fieldsOf(AppModel& model, const StopSet& set,
                                               const RowContext& context) {
    const std::size_t fresh = model.sendList().newStops(set).size();
    Fields f;
    // The title counts all the stops and the note tells how many are new: 3 stops of which 1 is
    // new give "3 stops" and "1 new, the rest already on the GPS".
    f.title = qs(set.waypoints.size() == 1 ? std::string("1 stop")
                                           : fmt::format("{} stops", set.waypoints.size()));
    f.note = stopSetNote(context.ready, fresh, set.waypoints.size(), set.source);
    f.unit = QStringLiteral("KM");
    // A set with nothing new is dimmed even while ticked, which is why present takes the include
    // flag separately instead of deriving it from dimmed.
    f.dimmed = fresh == 0 || !set.include;
    AppModel* m = &model;
    const Uuid id = set.id;
    f.onDelete = [m, id] { m->sendList().removeStopSet(id); };
    return f;
}

void StopSetRow::present(Fields f, bool include) {
    if (!sameShown(fields(), f)) setFields(std::move(f));
    column_->tick()->setIsOn(include);
}

// Maps.

MapStageRow::MapStageRow(AppModel& model, const Uuid& id, QWidget* parent)
    : RoadbookRow(parent), model_(model), id_(id), column_(new TickColumn) {
    setObjectName(QStringLiteral("mapStageRow"));
    setLeading(column_);
    column_->showSymbol(QStringLiteral("map"));
    connect(column_->tick(), &QAbstractButton::clicked, this,
            [this] { toggleMapStage(model_, id_); });
}

look::RoadbookRow::Fields MapStageRow::fieldsOf(AppModel& model, const MapStage& stage,
                                                const RowContext& context) {
    Fields f;
    f.title = qs(stage.image.title());
    f.note = mapNote(stage.tiles, stage.sendName(), context.mapPlace, stage.source);
    // The distance column carries the size of the map here, with MB as its unit.
    f.distance = megabytes(stage.image.bytes);
    f.unit = QStringLiteral("MB");
    f.dimmed = !stage.include;
    AppModel* m = &model;
    const Uuid id = stage.id;
    f.onDelete = [m, id] { m->sendList().removeMapStage(id); };
    return f;
}

void MapStageRow::present(Fields f, bool include) {
    if (!sameShown(fields(), f)) setFields(std::move(f));
    column_->tick()->setIsOn(include);
}

}  // namespace pathwright::app::tosend
