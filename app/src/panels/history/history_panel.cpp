// SPDX-License-Identifier: GPL-3.0-or-later
#include "panels/history/history_panel.h"

#include <fmt/format.h>

#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "look/controls.h"
#include "look/roadbook_list.h"
#include "look/theme.h"
#include "panels/history/history_header.h"
#include "panels/history/history_table_view.h"
#include "state/app_model.h"
#include "state/distance_text.h"
#include "state/history/history_keeper.h"
#include "state/history/history_text.h"

namespace pathwright::app {

using look::Theme;

namespace {

// Shows the history on one of three stacked pages: sections by month or group, a flat list, or a
// table. A history change runs rebuild(), which compares a fresh Inputs with the last one built
// and falls back to choiceChanged() when they are equal; a change of choice goes straight to
// choiceChanged(), which recolours what is there. Only the page in view is brought up to date, and
// the others are filled when the view, itself part of Inputs, changes to them. The values of Page
// are the indexes in the stacked layout, so the constructor must insert the pages in this order.
enum Page { sectionsPage, listPage, tablePage };

// Adds up the lengths first and formats the sum once, so the rounding of single tracks does not
// pile up. One entry reads "1 TRACK", while an empty group reads "0 TRACKS".
QString sectionFacts(const std::vector<kit::HistoryEntry>& entries) {
    double km = 0;
    for (const auto& e : entries) km += e.lengthKm;
    return QString::fromStdString(fmt::format("{} {} \u00b7 {} KM", entries.size(),
                                              entries.size() == 1 ? "TRACK" : "TRACKS",
                                              app::roadbookKm(km).toStdString()));
}

// Converts to QString before raising the case, so letters outside ASCII become capitals too.
QString upper(const std::string& text) { return QString::fromStdString(text).toUpper(); }

}  // namespace

HistoryPanel::HistoryPanel(AppModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    // The panel's paper shows through: the lists draw no ground of their own.
    QPalette clear = palette();
    clear.setColor(QPalette::Window, Qt::transparent);
    clear.setColor(QPalette::Base, Qt::transparent);
    setPalette(clear);
    // Its lists and the table scroll themselves, so the panel takes the body's whole height.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    missing_ = new look::QuietLine({}, this);
    empty_ = new look::QuietLine({}, this);
    column->addWidget(missing_);
    column->addWidget(empty_);
    pages_ = new QStackedLayout;
    // The stretch gives the pages all the height that the two quiet lines leave.
    column->addLayout(pages_, 1);

    sections_ = new QScrollArea(this);
    // Lets the body follow the width of the area and grow with the rows in its column.
    sections_->setWidgetResizable(true);
    sections_->setFrameShape(QFrame::NoFrame);
    sections_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Made without a parent because setWidget() below hands it to the scroll area, which then owns
    // it.
    sectionsBody_ = new QWidget;
    sectionsBody_->setAutoFillBackground(false);
    sectionsColumn_ = new QVBoxLayout(sectionsBody_);
    sectionsColumn_->setContentsMargins(0, 0, 0, 0);
    sectionsColumn_->setSpacing(0);
    sections_->setWidget(sectionsBody_);
    sections_->viewport()->setAutoFillBackground(false);
    sections_->setAutoFillBackground(false);
    list_ = new look::RoadbookList(this);
    table_ = new HistoryTableView(model_, this);
    pages_->insertWidget(sectionsPage, sections_);
    pages_->insertWidget(listPage, list_);
    pages_->insertWidget(tablePage, table_);

    connect(&model_, &AppModel::historyChanged, this, &HistoryPanel::rebuild);
    connect(&model_, &AppModel::selectionChanged, this, &HistoryPanel::choiceChanged);
    // Fills the first page at once, as the signals only report later changes.
    rebuild();
}

// Copies out what the pages are built from, so that a later state can be compared with it.
// Whatever else the make-up of a page comes to depend on must be added here and in Inputs, or
// rebuild() takes the change for none.
HistoryPanel::Inputs HistoryPanel::inputs() const {
    const auto& h = model_.historyKeeper().state();
    Inputs now;
    now.history.reserve(h.history.size());
    // The values are matched to the members of Shown by position. The first three are all strings,
    // so a swapped pair would still compile.
    for (const auto& e : h.history)
        now.history.push_back({e.id, e.name, e.source, e.start, e.end, e.lengthKm, e.points});
    now.groups = h.historyGroups;
    now.view = h.historyView;
    now.newestFirst = h.historyNewestFirst;
    now.open = h.historyOpen;
    // Only the number of figures is kept, which is enough to notice that one has been added.
    now.figures = h.historyFigures.size();
    now.sort = h.tableSort;
    now.missing = h.historyFolderMissing;
    return now;
}

// The one source of a row's looks for the sections and the list, at building and at recolouring
// alike, so a recoloured row matches a new one. The colour is a place counted from 0: 0 is the
// first chosen track, and only nullopt means not chosen.
look::RoadbookRow::Fields HistoryPanel::fields(AppModel& model, const kit::HistoryEntry& entry,
                                               std::optional<int> colour) {
    look::RoadbookRow::Fields f;
    f.title = QString::fromStdString(HistoryText::title(entry, model.now()));
    f.note = QString::fromStdString(HistoryText::note(entry));
    f.distance = app::roadbookKm(entry.lengthKm);
    f.unit = "KM";
    f.selected = colour.has_value();
    f.leadingSymbol = QStringLiteral("scribble.variable");
    // A chosen track wears the colour the map draws it in.
    f.leadingColor = colour ? Theme::routeColor(*colour) : Theme::trackBrown();
    // The facts are set only when the track's figures are known and hold an ascent. An ascent of
    // 412.6 with 1830 points reads "↑ 413 m · 1830 points".
    if (const auto figures = model.historyKeeper().state().historyFigures.find(entry.id);
        figures != model.historyKeeper().state().historyFigures.end() && figures->second.ascentM)
        f.facts = QString::fromStdString(fmt::format("\u2191 {:.0f} m \u00b7 {} points",
                                                     *figures->second.ascentM, entry.points));
    const Selection row = Selection::history(entry.id);
    // The selection is held by value, so the row does not depend on the entry it was made from;
    // the model is held by reference and must outlive the row.
    f.onSelect = [&model, row](look::RowModifiers keys) {
        model.click(row, {keys.shift, keys.command});
    };
    return f;
}

void HistoryPanel::rebuild() {
    Inputs now = inputs();
    // When nothing built has changed, the widgets are kept and only the choice is redrawn.
    // everBuilt_ is needed because the Inputs of an empty history can equal a default one, and
    // then the first build would be skipped.
    if (everBuilt_ && now == built_) {
        choiceChanged();
        return;
    }
    // Must be worked out before built_ is overwritten below.
    const bool viewChanged = !everBuilt_ || now.view != built_.view;
    everBuilt_ = true;
    built_ = std::move(now);
    const auto& h = model_.historyKeeper().state();
    // Independent of the empty line, so both can be seen at once.
    missing_->setVisible(h.historyFolderMissing);
    missing_->setText(QString::fromStdString(
        "The history folder " + HistoryText::homeShort(model_.historyKeeper().historyFolder()) +
        " is not there. Tracks are kept again once it is back."));
    const bool none = h.history.empty();
    const bool noGroups = h.historyView == HistoryView::groups && h.historyGroups.empty();
    empty_->setVisible(none || noGroups);
    // An empty history wins over missing groups: with neither tracks nor groups the line speaks of
    // tracks. When there are both, the text is still set but the line is hidden.
    empty_->setText(
        none ? QString::fromUtf8("No tracks yet. A GPS that records keeps its tracks here each "
                                 "time it is read, and GPX files dropped here join them.")
             : QString::fromUtf8("No groups yet. Choose tracks, then GROUP\u2026 "
                                 "puts them in one."));
    switch (h.historyView) {
        case HistoryView::byDate:
        case HistoryView::groups:
            pages_->setCurrentIndex(sectionsPage);
            rebuildSections();
            break;
        case HistoryView::list:
            pages_->setCurrentIndex(listPage);
            rebuildList();
            break;
        case HistoryView::table:
            pages_->setCurrentIndex(tablePage);
            // reload() brings the rows in the new order; the arrow in the header is separate and
            // needs showSort().
            table_->table().reload();
            table_->showSort();
            break;
    }
    if (viewChanged) pages_->currentWidget()->update();
}

// Adds a header and, if it is open, its rows. A closed section leaves only its header, so rows_
// holds the rows of open sections alone.
void HistoryPanel::addSection(HistoryHeader* header,
                              const std::vector<kit::HistoryEntry>& entries) {
    sectionsColumn_->addWidget(header);
    headers_.push_back(header);
    if (!header->fields().open) return;
    const auto chosen = model_.historyKeeper().chosenHistory();
    for (const auto& entry : entries) {
        std::optional<int> colour;
        // A track's colour is its place among the chosen: the third one chosen gets 2.
        for (std::size_t i = 0; i < chosen.size(); ++i)
            if (chosen[i].id == entry.id) colour = static_cast<int>(i);
        auto* row = new look::RoadbookRow(fields(model_, entry, colour), nullptr, sectionsBody_);
        sectionsColumn_->addWidget(row);
        // These two grow together, because choiceChanged() finds the id of rows_[i] in rowIDs_[i].
        rows_.push_back(row);
        rowIDs_.push_back(entry.id);
    }
}

void HistoryPanel::rebuildSections() {
    const int scrolled = sections_->verticalScrollBar()->value();
    // Built anew: a month of rows is cheap, and closed sections build nothing.
    while (auto* item = sectionsColumn_->takeAt(0)) {
        // Taking an item out of the layout does not delete its widget, so that is done here,
        // before the item that knows it. For the stretch at the end widget() is null, and deleting
        // null does nothing.
        delete item->widget();
        delete item;
    }
    // The widgets these pointed to are gone, so the lists are emptied before addSection() fills
    // them again.
    headers_.clear();
    rows_.clear();
    rowIDs_.clear();
    const auto& h = model_.historyKeeper().state();
    if (h.historyView == HistoryView::byDate) {
        for (const auto& month : model_.historyKeeper().historyMonths()) {
            const std::string key = month.openKey();
            HistoryHeader::Fields f;
            f.key = QString::fromStdString(key);
            f.title = upper(HistoryText::monthName(month.month) + " " + std::to_string(month.year));
            f.facts = sectionFacts(month.entries);
            f.open = model_.historyKeeper().isHistoryOpen(key);
            // The key is copied, since month ends with the loop, and it is the one isHistoryOpen()
            // was asked with.
            f.onToggle = [this, key] { model_.historyKeeper().toggleHistoryOpen(key); };
            addSection(new HistoryHeader(std::move(f), sectionsBody_), month.entries);
        }
    } else {
        // Fetched once, as every group is filled from it.
        const auto ordered = model_.historyKeeper().historyInOrder();
        for (const auto& group : h.historyGroups) {
            std::vector<kit::HistoryEntry> members;
            // Going through the ordered history instead of the group's members gives the rows the
            // history's order and leaves out ids that have no track there. With the order c, a, b
            // and the members a, c, d the section shows c, a. A track in two groups gets a row in
            // each.
            for (const auto& entry : ordered)
                if (std::find(group.members.begin(), group.members.end(), entry.id) !=
                    group.members.end())
                    members.push_back(entry);
            // The prefix keeps group ids apart from the keys of months, which go through the same
            // open check.
            const std::string key = "g:" + group.id;
            HistoryHeader::Fields f;
            f.key = QString::fromStdString(key);
            f.title = upper(group.name);
            f.facts = sectionFacts(members);
            f.open = model_.historyKeeper().isHistoryOpen(key);
            f.onToggle = [this, key] { model_.historyKeeper().toggleHistoryOpen(key); };
            // Holds a copy of the group, which stays current because a change to the groups alters
            // Inputs and builds new headers. The click only notes in the state which group is to
            // be renamed; the name is not touched here.
            f.onRename = [this, group] {
                model_.historyKeeper().edit([&](HistoryState& s) { s.renamingGroup = group; });
            };
            // Likewise only marks the group; nothing is deleted by the click itself.
            f.onDelete = [this, group] {
                model_.historyKeeper().edit([&](HistoryState& s) { s.deletingGroup = group; });
            };
            addSection(new HistoryHeader(std::move(f), sectionsBody_), members);
        }
    }
    // Takes up the height left over, so that a few rows stay together at the top.
    sectionsColumn_->addStretch(1);
    sections_->verticalScrollBar()->setValue(scrolled);
}

void HistoryPanel::rebuildList() {
    std::vector<look::RoadbookRow::Fields> rows;
    const auto ordered = model_.historyKeeper().historyInOrder();
    const auto chosen = model_.historyKeeper().chosenHistory();
    // Maps each chosen id to its place once, so the loop does not search the choice again for
    // every track.
    std::map<std::string, int> colours;
    for (std::size_t i = 0; i < chosen.size(); ++i) colours[chosen[i].id] = static_cast<int>(i);
    rows.reserve(ordered.size());
    for (const auto& entry : ordered) {
        const auto colour = colours.find(entry.id);
        rows.push_back(
            fields(model_, entry,
                   colour == colours.end() ? std::nullopt : std::optional<int>(colour->second)));
    }
    list_->setRows(std::move(rows));
}

// Recolours the page in view without building widgets. It relies on that page having been built
// for the current view.
void HistoryPanel::choiceChanged() {
    const auto chosen = model_.historyKeeper().chosenHistory();
    std::map<std::string, int> colours;
    for (std::size_t i = 0; i < chosen.size(); ++i) colours[chosen[i].id] = static_cast<int>(i);
    const auto colourOf = [&](const std::string& id) {
        const auto found = colours.find(id);
        return found == colours.end() ? std::nullopt : std::optional<int>(found->second);
    };
    switch (model_.historyKeeper().state().historyView) {
        case HistoryView::byDate:
        case HistoryView::groups: {
            const auto& all = model_.historyKeeper().state().history;
            for (std::size_t i = 0; i < rows_.size(); ++i) {
                // A row knows only its id, so the entry is looked up afresh. If the id is no
                // longer in the history, the row is left as it is.
                const auto entry = std::find_if(all.begin(), all.end(),
                                                [&](const auto& e) { return e.id == rowIDs_[i]; });
                if (entry != all.end())
                    rows_[i]->setFields(fields(model_, *entry, colourOf(entry->id)));
            }
            break;
        }
        case HistoryView::list: {
            const auto ordered = model_.historyKeeper().historyInOrder();
            // Matches rows to tracks by position, which holds because rebuildList() filled the
            // list in this same order; the two bounds cover a difference in length.
            for (int i = 0; i < list_->count() && i < static_cast<int>(ordered.size()); ++i) {
                const auto& entry = ordered[static_cast<std::size_t>(i)];
                const auto colour = colourOf(entry.id);
                // Skips rows that were not chosen and still are not. A row that stays chosen is
                // set again, since its colour may move: when a is dropped from a, b, c, then b
                // goes from 1 to 0.
                if (list_->fields(i).selected != colour.has_value() || colour)
                    list_->setFields(i, fields(model_, entry, colour));
            }
            break;
        }
        case HistoryView::table:
            table_->table().choiceChanged();
            break;
    }
}

}  // namespace pathwright::app
