// SPDX-License-Identifier: GPL-3.0-or-later
#include "panels/shared/gpx_save_block.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "gpx/gpx_export.h"
#include "look/controls.h"
#include "look/theme.h"
#include "look/type.h"
#include "panels/shared/list_notice.h"
#include "state/app_model.h"
#include "state/history/history_keeper.h"

namespace pathwright::app {

using look::Face;
using look::Theme;

namespace {

// Asks how GPX from one place should be saved, and afterwards tells how the save went.
// GPXSaveBlock holds no answer itself: its buttons call the history keeper, and refresh reads the
// question back when the model signals a change. GPXSavedNotice reads the finished save in the
// same way. Each hides itself unless the keeper's state names its own place, so blocks for
// different places can exist side by side.
kit::GPXExport::What whatOf(GPXSavePlace place) {
    switch (place) {
        case GPXSavePlace::history:
        case GPXSavePlace::table:
            return kit::GPXExport::What::tracks;
        case GPXSavePlace::onGPS:
            return kit::GPXExport::What::gpsFiles;
        case GPXSavePlace::trip:
            return kit::GPXExport::What::tripDays;
        case GPXSavePlace::places:
            return kit::GPXExport::What::places;
    }
    // The switch has no default, so a compiler can warn when a new place lacks a case; this return
    // covers a value outside the listed ones.
    return kit::GPXExport::What::tracks;
}

QLabel* blockLabel(const QFont& font, QColor colour, QWidget* parent) {
    auto* made = new QLabel(parent);
    made->setFont(font);
    // palette() gives a const reference, so a copy is changed and then set back.
    QPalette palette = made->palette();
    palette.setColor(QPalette::WindowText, colour);
    made->setPalette(palette);
    made->setWordWrap(true);
    return made;
}

}  // namespace

GPXSaveBlock::GPXSaveBlock(AppModel& model, GPXSavePlace place, bool inline_, QWidget* parent)
    : QWidget(parent), model_(model), place_(place) {
    auto* column = new QVBoxLayout(this);
    const int margin = inline_ ? 8 : 12;
    // The left side gets 3 more to clear the bar that paintEvent draws there: inline gives 11, 8,
    // 8, 8 and otherwise 15, 12, 12, 12.
    column->setContentsMargins(margin + 3, margin, margin, margin);
    column->setSpacing(6);
    title_ = blockLabel(look::faceFont(Face::DinAlternate, 11, 1.4), Theme::ink(), this);
    note_ = blockLabel(look::faceFont(Face::Regular, 11.5), Theme::inkSoft(), this);
    column->addWidget(title_);
    column->addWidget(note_);
    auto* choice = new QHBoxLayout;
    choice->setSpacing(14);
    oneFile_ = new look::PlainLabelButton("ONE FILE", this);
    each_ = new look::PlainLabelButton("A FILE EACH", this);
    // Checkable only to show the choice: no button group ties the two together, and refresh sets
    // them to opposite states from the keeper's value.
    oneFile_->setCheckable(true);
    each_->setCheckable(true);
    choice->addWidget(oneFile_);
    choice->addWidget(each_);
    choice->addStretch();
    column->addLayout(choice);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(14);
    choose_ = new look::InkButton(QString::fromUtf8("CHOOSE WHERE\u2026"), this);
    cancel_ = new look::PlainLabelButton("CANCEL", this);
    buttons->addWidget(choose_);
    buttons->addWidget(cancel_);
    buttons->addStretch();
    column->addLayout(buttons);

    connect(oneFile_, &QAbstractButton::clicked, this,
            [this] { model_.historyKeeper().setGPXOneFile(true); });
    connect(each_, &QAbstractButton::clicked, this,
            [this] { model_.historyKeeper().setGPXOneFile(false); });
    connect(choose_, &QAbstractButton::clicked, this,
            [this] { model_.historyKeeper().chooseWhereToSaveGPX(); });
    // Cancel has no call of its own: it asks again for the same place and relies on the keeper to
    // take that as closing the question.
    connect(cancel_, &QAbstractButton::clicked, this,
            [this] { model_.historyKeeper().askToSaveGPX(place_); });
    // The list needs one common pointer type, so a signal with other parameters must be connected
    // separately.
    for (auto signal : {&AppModel::historyChanged, &AppModel::selectionChanged,
                        &AppModel::unitChanged, &AppModel::placesChanged, &AppModel::planChanged})
        connect(&model_, signal, this, &GPXSaveBlock::refresh);
    refresh();
}

QString GPXSaveBlock::titleText() const { return title_->text(); }
QString GPXSaveBlock::noteText() const { return note_->text(); }

void GPXSaveBlock::refresh() {
    const auto& ask = model_.historyKeeper().state().gpxSaveAsk;
    const bool open = ask && ask->place == place_;
    setVisible(open);
    // Past this point ask holds a value, so the reads of ask->oneFile below depend on this return.
    // The old texts stay in the hidden labels and are rewritten when the question opens again.
    if (!open) return;
    const std::size_t count = model_.historyKeeper().gpxSaveCount(place_);
    const auto words = kit::GPXExport::words(whatOf(place_), count, ask->oneFile);
    title_->setText(QString::fromStdString(words.title));
    note_->setText(QString::fromStdString(words.note));
    each_->setText(QString::fromStdString(words.each));
    // One thing to save is one file whatever the choice.
    oneFile_->setVisible(count > 1);
    each_->setVisible(count > 1);
    oneFile_->setChecked(ask->oneFile);
    each_->setChecked(!ask->oneFile);
    // With 0 to save the block stays open, but only CANCEL can be used; with 1 the choice is
    // hidden and this button works; with 2 or more the choice shows too.
    choose_->setEnabled(count > 0);
    // The mark under the chosen button is painted by this block, not by the button, so the block
    // must repaint when the choice changes.
    update();
}

void GPXSaveBlock::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Theme::paperShade());
    painter.fillRect(QRect(0, 0, 3, height()), Theme::signal());
    // The chosen way reads in ink, the other soft.
    for (auto* button : {oneFile_, each_}) {
        // A hidden button can still be checked, as with a single thing to save, and would
        // otherwise leave a line under an empty spot.
        if (!button->isVisible() || !button->isChecked()) continue;
        const QRect under = button->geometry();
        // QRect::bottom() is the last row inside the button. One at top 60 with height 20 has
        // bottom 79, so the line takes rows 80 and 81, clear of the button, which would paint over
        // it.
        painter.fillRect(QRect(under.left(), under.bottom() + 1, under.width(), 2), Theme::ink());
    }
}

GPXSavedNotice::GPXSavedNotice(AppModel& model, GPXSavePlace place, QWidget* parent)
    : QWidget(parent), model_(model), place_(place) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // Starts empty and without a button; the refresh below fills it if a save for this place is
    // already there.
    notice_ = new ListNotice({}, {}, {}, {}, this);
    column->addWidget(notice_);
    connect(&model_, &AppModel::historyChanged, this, &GPXSavedNotice::refresh);
    refresh();
}

void GPXSavedNotice::refresh() {
    const auto& done = model_.historyKeeper().state().gpxSaveDone;
    const bool shown = done && done->place == place_;
    setVisible(shown);
    if (!shown) return;
    // A finished save without a title is a failure: it gets the NOT SAVED title and the warning
    // colour.
    const bool failed = !done->title;
    // With no files the action is empty, and ListNotice then shows no button even though a
    // callback is passed.
    notice_->set(QString::fromStdString(done->title.value_or("NOT SAVED")),
                 QString::fromStdString(done->text), done->files.empty() ? QString() : "SHOW",
                 [this] { model_.historyKeeper().showSavedGPX(); });
    notice_->setWarning(failed);
}

}  // namespace pathwright::app
