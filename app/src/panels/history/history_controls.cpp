// SPDX-License-Identifier: GPL-3.0-or-later
#include "panels/history/history_controls.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "look/controls.h"
#include "look/theme.h"
#include "look/type.h"
#include "panels/edit/change_done_note.h"
#include "panels/history/change_line.h"
#include "panels/shared/gpx_save_block.h"
#include "platform/file_dialogs.h"
#include "state/app_model.h"
#include "state/history/history_keeper.h"
#include "state/history/history_table.h"
#include "support/app_folders.h"

namespace pathwright::app {

using look::Face;
using look::Theme;

namespace {

// Builds the footer's widgets once and then only updates them. Clicks are passed to the history
// keeper, and refresh() reads the keeper's state back into the widgets whenever the model signals
// a change in the history or the choice. Button i of views_ stands for viewOrder[i], both when it
// is clicked and when refresh() marks the view shown, so this array must stay in the same order as
// the titles in the constructor. paintEvent() then underlines the button that refresh() left
// checked.
constexpr std::array<HistoryView, 4> viewOrder = {HistoryView::byDate, HistoryView::groups,
                                                  HistoryView::list, HistoryView::table};

}  // namespace

// Sets up the rows from top to bottom and connects them. The closing refresh() is needed because
// the signals only tell of later changes: without it the labels, the checked view and the enabled
// states would stay unset until the first one.
HistoryControls::HistoryControls(AppModel& model, QWidget* parent)
    : QWidget(parent), model_(model) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 8, 14, 8);
    column->setSpacing(8);

    auto* switchRow = new QHBoxLayout;
    switchRow->setSpacing(14);
    const char* titles[] = {"BY DATE", "GROUPS", "LIST", "TABLE"};
    for (std::size_t i = 0; i < views_.size(); ++i) {
        views_[i] = new look::PlainLabelButton(titles[i], this);
        // Checkable so that the button itself carries which view is shown, from refresh() to
        // paintEvent().
        views_[i]->setCheckable(true);
        switchRow->addWidget(views_[i]);
        // The view is captured by value, since the loop index is gone by the time of a click.
        connect(views_[i], &QAbstractButton::clicked, this,
                [this, view = viewOrder[i]] { model_.historyKeeper().setHistoryView(view); });
    }
    switchRow->addStretch();
    newestFirst_ = new look::CheckSquare(model_.historyKeeper().state().historyNewestFirst, this);
    switchRow->addWidget(newestFirst_);
    auto* newest = new QLabel("NEWEST FIRST", this);
    newest->setFont(look::faceFont(Face::DinAlternate, 9.5, 1.2));
    switchRow->addWidget(newest);
    // Turns over the keeper's value and not the square's own mark; refresh() sets the mark from
    // the state.
    connect(newestFirst_, &QAbstractButton::clicked, this, [this] {
        model_.historyKeeper().setHistoryNewestFirst(
            !model_.historyKeeper().state().historyNewestFirst);
    });
    column->addLayout(switchRow);

    totals_ = new QLabel(this);
    totals_->setFont(look::faceFont(Face::DinAlternate, 10, 1.3));
    QPalette soft = totals_->palette();
    soft.setColor(QPalette::WindowText, Theme::inkSoft());
    totals_->setPalette(soft);
    newest->setPalette(soft);
    column->addWidget(totals_);

    changeLine_ = new ChangeLine(model_, this);
    column->addWidget(changeLine_);
    // Not kept in a member, as refresh() has nothing to set on it; the parent owns it.
    column->addWidget(new ChangeDoneNote(model_, this));

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(14);
    save_ = new look::PlainLabelButton(QString::fromUtf8("SAVE AS GPX\u2026"), this);
    group_ = new look::PlainLabelButton(QString::fromUtf8("GROUP\u2026"), this);
    add_ = new look::PlainLabelButton(QString::fromUtf8("ADD TRACKS\u2026"), this);
    copyCSV_ = new look::PlainLabelButton("COPY CSV", this);
    saveCSV_ = new look::PlainLabelButton(QString::fromUtf8("SAVE CSV\u2026"), this);
    for (auto* button : {save_, group_, add_, copyCSV_, saveCSV_}) buttons->addWidget(button);
    buttons->addStretch();
    column->addLayout(buttons);
    // The place is chosen at the click, not when the button is made: the table view asks in the
    // table's place, the other three in the history's. The loop further down builds a block for
    // each of these two.
    connect(save_, &QAbstractButton::clicked, this, [this] {
        model_.historyKeeper().askToSaveGPX(model_.historyKeeper().state().historyView ==
                                                    HistoryView::table
                                                ? GPXSavePlace::table
                                                : GPXSavePlace::history);
    });
    // Only raises a flag in the state; no group is made here.
    connect(group_, &QAbstractButton::clicked, this, [this] {
        model_.historyKeeper().edit([](HistoryState& s) { s.showGroupSheet = true; });
    });
    connect(add_, &QAbstractButton::clicked, this, &HistoryControls::addTracks);
    connect(copyCSV_, &QAbstractButton::clicked, this,
            [this] { model_.historyKeeper().copyHistoryCSV(); });
    connect(saveCSV_, &QAbstractButton::clicked, this,
            [this] { model_.historyKeeper().saveHistoryCSV(); });

    // Each place gets its own question block and, right below it, its own notice. Both are given
    // the model and their place, so refresh() leaves them alone.
    for (auto place : {GPXSavePlace::history, GPXSavePlace::table}) {
        column->addWidget(new GPXSaveBlock(model_, place, false, this));
        column->addWidget(new GPXSavedNotice(model_, place, this));
    }

    // Both signals are needed: the view, order, figures and folder come with the history, while
    // the count on SAVE and the change line's visibility follow the choice.
    connect(&model_, &AppModel::historyChanged, this, &HistoryControls::refresh);
    connect(&model_, &AppModel::selectionChanged, this, &HistoryControls::refresh);
    refresh();
}

// Asks for files or folders and hands the answer to the keeper. The paths arrive in a callback, so
// nothing may be placed after ask() that counts on them being there.
void HistoryControls::addTracks() {
    FileRequest request;
    request.kind = FileRequest::Kind::filesAndFolders;
    request.title = "Add tracks to the history";
    request.message = "GPX files, or folders that hold them.";
    request.acceptLabel = "Add";
    request.directory = QString::fromStdString(kit::AppFolders::home().string());
    // Both spellings are listed for dialogs that match the pattern by case.
    request.nameFilters = {"GPX files (*.gpx *.GPX)"};
    FileDialogs::current().ask(request, [this](const QStringList& paths) {
        // An empty answer leaves the history as it is.
        if (paths.isEmpty()) return;
        std::vector<std::filesystem::path> urls;
        for (const auto& path : paths) urls.emplace_back(path.toStdString());
        model_.historyKeeper().addToHistory(std::move(urls));
    });
}

// Sets every state-dependent widget from the keeper alone, so it can run at any time and as often
// as needed with the same result.
void HistoryControls::refresh() {
    const auto& h = model_.historyKeeper().state();
    for (std::size_t i = 0; i < views_.size(); ++i)
        views_[i]->setChecked(h.historyView == viewOrder[i]);
    newestFirst_->setIsOn(h.historyNewestFirst);
    const auto chosen = model_.historyKeeper().chosenHistory();
    // With 3 of 40 tracks chosen the totals cover those 3; with none chosen they cover all 40.
    totals_->setText(QString::fromStdString(
        HistoryTable::totals(chosen.empty() ? h.history : chosen, h.historyFigures)));
    changeLine_->setVisible(!chosen.empty());
    // Three chosen tracks read "SAVE 3 AS GPX…"; with none the count is left out and the button is
    // disabled below.
    save_->setText(chosen.empty() ? QString::fromUtf8("SAVE AS GPX\u2026")
                                  : QString::fromUtf8("SAVE %1 AS GPX\u2026").arg(chosen.size()));
    save_->setEnabled(!chosen.empty());
    save_->setToolTip(chosen.empty() ? "Choose tracks to save them as GPX"
                                     : "Copies the chosen tracks to a place you choose");
    // Grouping needs both a choice and the history folder, adding needs only the folder, and
    // saving as GPX above needs only a choice, so it stays open while the folder is missing.
    group_->setEnabled(!chosen.empty() && !h.historyFolderMissing);
    add_->setEnabled(!h.historyFolderMissing);
    const bool table = h.historyView == HistoryView::table;
    copyCSV_->setVisible(table);
    saveCSV_->setVisible(table);
    // The CSV buttons depend on the whole history and not on the choice.
    copyCSV_->setEnabled(!h.history.empty());
    saveCSV_->setEnabled(!h.history.empty());
    // Hiding or showing the change line and the CSV buttons changes the room the footer needs, so
    // the layout around it is told.
    updateGeometry();
    // The underline is painted by this widget and not by the button, so the footer must be
    // repainted when the view changes.
    update();
}

void HistoryControls::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The view shown reads in ink, underlined.
    for (auto* button : views_) {
        if (!button->isChecked()) continue;
        // QRect::bottom() is the last row inside the rectangle. A button with top 8 and height 20
        // has bottom 27, so the line fills rows 28 and 29. It has to lie outside the button, as
        // children are painted over their parent, and the column's spacing of 8 leaves room for
        // it.
        const QRect under = button->geometry();
        painter.fillRect(QRect(under.left(), under.bottom() + 1, under.width(), 2), Theme::ink());
    }
}

}  // namespace pathwright::app
