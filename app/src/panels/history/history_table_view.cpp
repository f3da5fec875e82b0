// SPDX-License-Identifier: GPL-3.0-or-later
#include "panels/history/history_table_view.h"

#include <QHeaderView>
#include <QMouseEvent>

#include "look/theme.h"
#include "look/type.h"
#include "state/app_model.h"
#include "state/history/history_keeper.h"
#include "state/history/history_table.h"

namespace pathwright::app {

using look::Face;
using look::Theme;

namespace {

// Shows the history as a table: the table model keeps the entries in sorted order, and the view
// draws them and turns clicks into choices in the app model. The sort lives in the keeper's state
// and the choice in the app model's selection, so neither is stored here. After a change someone
// must call reload() for entries or sort, choiceChanged() for the choice and showSort() for the
// arrow, which HistoryPanel does. Section 0 is the tick column, so each entry of
// HistoryTable::columns sits one section further right.
constexpr int tickColumn = 0;

// Section 1 is columns[0]. Section 0 would turn into a huge index and at() would throw, so callers
// must rule out the tick column first.
TableColumn tableColumnAt(int section) {
    return HistoryTable::columns.at(static_cast<std::size_t>(section - 1));
}

// Decides what is aligned right. A new column counts as numeric unless it is named here.
bool numeric(TableColumn column) {
    return column != TableColumn::name && column != TableColumn::source &&
           column != TableColumn::start;
}

}  // namespace

HistoryTableModel::HistoryTableModel(AppModel& model, QObject* parent)
    : QAbstractTableModel(parent), model_(model) {
    reload();
}

void HistoryTableModel::reload() {
    // The rows may only be replaced between these two calls, which make the view drop the indexes
    // and measures it holds for the old ones.
    beginResetModel();
    rows_ = HistoryTable::sorted(model_.historyKeeper().state().history,
                                 model_.historyKeeper().state().tableSort,
                                 model_.historyKeeper().state().historyFigures);
    endResetModel();
}

void HistoryTableModel::choiceChanged() {
    // Without rows the last index would be row -1, which is not valid.
    if (rows_.empty()) return;
    // Names only the two roles that depend on the choice; the texts stay as they are.
    emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1),
                     {Qt::CheckStateRole, Qt::BackgroundRole});
}

int HistoryTableModel::rowCount(const QModelIndex& parent) const {
    // A valid parent is a cell, and cells in a table have no children.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int HistoryTableModel::columnCount(const QModelIndex& parent) const {
    // The one added is the tick column.
    return parent.isValid() ? 0 : static_cast<int>(HistoryTable::columns.size()) + 1;
}

QVariant HistoryTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const auto& entry = rows_[static_cast<std::size_t>(index.row())];
    // Looked up at each call, so a changed choice needs only a repaint and not a reload.
    const bool chosen = model_.selection().contains(Selection::history(entry.id));
    // Answered before the tick column is treated apart, so the tint runs across the whole row.
    if (role == Qt::BackgroundRole)
        return chosen ? QVariant(Theme::withAlpha(Theme::signal(), 0.14f)) : QVariant();
    if (index.column() == tickColumn) {
        if (role == Qt::CheckStateRole) return chosen ? Qt::Checked : Qt::Unchecked;
        return {};
    }
    const TableColumn column = tableColumnAt(index.column());
    if (role == Qt::DisplayRole)
        return QString::fromStdString(HistoryTable::cellText(
            column, entry, model_.historyKeeper().state().historyFigures, model_.now()));
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::AlignVCenter |
                                   (numeric(column) ? Qt::AlignRight : Qt::AlignLeft));
    // The name column has a set width, so the whole name is given on hover.
    if (role == Qt::ToolTipRole && column == TableColumn::name)
        return QString::fromStdString(entry.name);
    return {};
}

QVariant HistoryTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Also keeps section 0 away from tableColumnAt() in the lines below.
    if (orientation != Qt::Horizontal || section == tickColumn) return {};
    if (role == Qt::DisplayRole)
        return QString::fromStdString(HistoryTable::heading(tableColumnAt(section)));
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(
            Qt::AlignVCenter | (numeric(tableColumnAt(section)) ? Qt::AlignRight : Qt::AlignLeft));
    return {};
}

// The first width belongs to the tick column and the rest follow HistoryTable::columns. The index
// is not checked, so a new column needs its width here too.
int HistoryTableView::columnWidth(int column) {
    static constexpr int widths[] = {24, 150, 170, 84, 64, 64, 72, 72, 64, 150};
    return widths[column];
}

HistoryTableView::HistoryTableView(AppModel& model, QWidget* parent)
    : QTableView(parent), model_(model), table_(model) {
    setModel(&table_);
    // Qt's own selection is off because the choice belongs to the app model and is drawn through
    // the background role.
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFocusPolicy(Qt::NoFocus);
    setShowGrid(false);
    setWordWrap(false);
    setFrameShape(QFrame::NoFrame);
    verticalHeader()->hide();
    // Fixed heights: the view never measures ten thousand rows.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(26);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setFont(look::faceFont(Face::Regular, 11.5));
    horizontalHeader()->setFont(look::faceFont(Face::DinAlternate, 9.5, 1.2));
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionsClickable(true);
    horizontalHeader()->setSortIndicatorShown(true);
    // Comes after setModel(), as the header has no sections to size before that.
    for (int c = 0; c < table_.columnCount(); ++c) setColumnWidth(c, columnWidth(c));
    horizontalHeader()->setStretchLastSection(true);
    // HistoryPanel makes its Base and Window colours transparent and children inherit them, so the
    // table sets its own paper.
    QPalette colours = palette();
    colours.setColor(QPalette::Base, Theme::paper());
    colours.setColor(QPalette::Window, Theme::paper());
    colours.setColor(QPalette::Button, Theme::paperShade());
    colours.setColor(QPalette::Text, Theme::ink());
    colours.setColor(QPalette::WindowText, Theme::ink());
    colours.setColor(QPalette::ButtonText, Theme::ink());
    setPalette(colours);
    horizontalHeader()->setPalette(colours);
    // The view does not sort by itself. The click changes the keeper's sort, which is part of the
    // panel's Inputs, so the panel's next rebuild() reloads the rows and moves the arrow.
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
        if (section == tickColumn) return;
        model_.historyKeeper().sortTable(tableColumnAt(section));
    });
    showSort();
}

void HistoryTableView::showSort() {
    const auto& sort = model_.historyKeeper().state().tableSort;
    // Falls back to the first column after the ticks if the sort's column is not found. A match at
    // columns[2] gives section 3.
    int section = 1;
    for (std::size_t c = 0; c < HistoryTable::columns.size(); ++c)
        if (HistoryTable::columns[c] == sort.column) section = static_cast<int>(c) + 1;
    horizontalHeader()->setSortIndicator(section,
                                         sort.ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
}

// Handles left presses on rows itself and leaves the rest to QTableView. A press in the tick
// column toggles that row whatever keys are held; elsewhere Shift takes a run, Control is passed
// on, and a plain press chooses.
void HistoryTableView::mousePressEvent(QMouseEvent* event) {
    const QModelIndex at = indexAt(event->position().toPoint());
    if (!at.isValid() || event->button() != Qt::LeftButton) {
        QTableView::mousePressEvent(event);
        return;
    }
    const auto row = Selection::history(table_.entry(at.row()).id);
    if (at.column() == tickColumn) {
        model_.toggleTick(row);
    } else if (event->modifiers().testFlag(Qt::ShiftModifier) && model_.anchor() &&
               model_.anchor()->list == RowList::history) {
        // A run of rows is the run the table shows, in its sort, not the history's order.
        int from = -1;
        // Finds where the anchor stands in the present sort; from stays -1 if its track is not
        // among the rows.
        for (int r = 0; r < table_.rowCount(); ++r)
            if (table_.entry(r).id == model_.anchor()->id) from = r;
        if (from < 0) {
            // With no anchor row there is no run to measure here, so the click goes to the model
            // with Shift set.
            model_.click(row, {true, false});
        } else {
            std::set<Selection> run;
            // Works in both directions and includes both ends: with the anchor at row 5, a press
            // on row 2 takes rows 2 to 5. The run replaces the whole choice.
            for (int r = std::min(from, at.row()); r <= std::max(from, at.row()); ++r)
                run.insert(Selection::history(table_.entry(r).id));
            model_.setSelection(std::move(run));
        }
    } else {
        // Shift without an anchor in the history also ends here. It is passed as not held, so the
        // press counts as a plain or a Control click.
        model_.click(row, {false, event->modifiers().testFlag(Qt::ControlModifier)});
    }
    event->accept();
}

}  // namespace pathwright::app
