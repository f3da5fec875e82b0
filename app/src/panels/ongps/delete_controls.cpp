// SPDX-License-Identifier: GPL-3.0-or-later
#include "panels/ongps/delete_controls.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <set>

#include "look/controls.h"
#include "look/dimming.h"
#include "look/theme.h"
#include "look/type.h"
#include "panels/ongps/delete_bar.h"
#include "panels/ongps/ongps_rows.h"
#include "panels/ongps/ongps_texts.h"
#include "panels/shared/gpx_save_block.h"
#include "state/app_model.h"
#include "state/history/history_keeper.h"
#include "state/unit_changes.h"

namespace pathwright::app {

using look::Face;
using look::Theme;

namespace {

// Builds the footer under the list of the unit's files and keeps it matched to what is listed and
// ticked. The buttons change nothing here themselves: each click goes to the model's unit changes
// or history keeper, and the footer follows when the model signals a connection or unit change.
// refresh() then works everything out again from the items and the marked ids, so no count is
// stored between calls. The save block, saved notice and delete bar get the model themselves and
// are not updated by refresh().
QLabel* sentence(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setFont(look::faceFont(Face::Regular, 11));
    label->setWordWrap(true);
    QPalette soft = label->palette();
    soft.setColor(QPalette::WindowText, Theme::inkSoft());
    label->setPalette(soft);
    return label;
}

// Protected items do not count towards offering the quick ticks; refresh() lists them for the note
// instead, and only when they are ticked.
bool tickable(const DeviceItem& item) { return !item.file.isProtected(); }

// A label button that, with nothing to act on, fades as a whole instead of turning faint.
class FadingLabelButton : public look::PlainLabelButton {
  public:
    using PlainLabelButton::PlainLabelButton;

  protected:
    // The text is drawn here in full, so one opacity covers it all. Setting a painter's opacity
    // replaces the old value, hence the product: with 0.5 inherited, an idle button is drawn at
    // 0.5 × 0.35 = 0.175.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setOpacity(look::inheritedOpacity(this) *
                           (isEnabled() ? 1.0 : DeleteControls::idleOpacity));
        painter.setPen(isEnabled() && hovering() ? Theme::signal() : Theme::inkSoft());
        painter.setFont(font());
        painter.drawText(rect(), Qt::AlignCenter, text());
    }
};

}  // namespace

// Every widget gets a parent within this one, so Qt deletes them and the plain pointers need no
// cleanup. refresh() must stay last, as it uses widgets made throughout the constructor.
DeleteControls::DeleteControls(AppModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    setObjectName(QStringLiteral("deleteControls"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    auto* ticks = new QHBoxLayout;
    ticks->setSpacing(14);
    auto* tickLabel = new QLabel(QStringLiteral("TICK"), this);
    tickLabel->setFont(look::faceFont(Face::DinAlternate, 10.5, 1.4));
    QPalette faint = tickLabel->palette();
    faint.setColor(QPalette::WindowText, Theme::inkFaint());
    tickLabel->setPalette(faint);
    allTracks_ = new look::PlainLabelButton(QStringLiteral("ALL TRACKS"), this);
    leftovers_ = new look::PlainLabelButton(QStringLiteral("LEFTOVERS"), this);
    everything_ = new FadingLabelButton(QStringLiteral("EVERYTHING"), this);
    untick_ = new look::PlainLabelButton(QStringLiteral("UNTICK ALL"), this);
    // The title for zero files is a start value; refresh() sets the real count before the
    // constructor ends.
    save_ = new FadingLabelButton(ongps::qtText(ongps::saveButtonTitle(0)), this);
    allTracks_->setObjectName(QStringLiteral("allTracks"));
    leftovers_->setObjectName(QStringLiteral("leftovers"));
    everything_->setObjectName(QStringLiteral("everything"));
    untick_->setObjectName(QStringLiteral("untickAll"));
    save_->setObjectName(QStringLiteral("saveAsGPX"));
    ticks->addWidget(tickLabel);
    ticks->addWidget(allTracks_);
    ticks->addWidget(leftovers_);
    ticks->addWidget(everything_);
    ticks->addStretch(1);
    ticks->addWidget(untick_);
    ticks->addWidget(save_);
    column->addLayout(ticks);

    // The quick ticks only add to what is ticked.
    connect(allTracks_, &QAbstractButton::clicked, this, [this] {
        model_.unitChanges().mark(
            [](const DeviceItem& i) { return i.status == DeviceItem::Status::track; });
    });
    connect(leftovers_, &QAbstractButton::clicked, this, [this] {
        model_.unitChanges().mark(
            [](const DeviceItem& i) { return i.status == DeviceItem::Status::imported; });
    });
    // The test accepts an item of whatever status, unlike the two above; refresh() enables the
    // button only while an unprotected item is listed.
    connect(everything_, &QAbstractButton::clicked, this,
            [this] { model_.unitChanges().mark([](const DeviceItem&) { return true; }); });
    // Replaces the whole set of marks with an empty one, where the quick ticks go through mark().
    connect(untick_, &QAbstractButton::clicked, this,
            [this] { model_.unitChanges().setMarked({}); });
    // The click only raises the question. The save block and notice below are made for the same
    // place, so keep the three values alike.
    connect(save_, &QAbstractButton::clicked, this,
            [this] { model_.historyKeeper().askToSaveGPX(GPXSavePlace::onGPS); });

    saveBlock_ = new GPXSaveBlock(model_, GPXSavePlace::onGPS, false, this);
    savedNotice_ = new GPXSavedNotice(model_, GPXSavePlace::onGPS, this);
    column->addWidget(saveBlock_);
    column->addWidget(savedNotice_);

    protected_ = sentence(this);
    protected_->setObjectName(QStringLiteral("protectedNote"));
    column->addWidget(protected_);

    resendRow_ = new QWidget(this);
    auto* resend = new QHBoxLayout(resendRow_);
    resend->setContentsMargins(0, 0, 0, 0);
    resend->setSpacing(10);
    // The count of 1 only fills the button until refresh() finds routes to send again; until then
    // the row is hidden.
    resend_ = new look::InkButton(ongps::qtText(ongps::resendTitle(1)), resendRow_);
    resend_->setObjectName(QStringLiteral("resend"));
    auto* resendNote = new QLabel(ongps::qtText(ongps::resendNote()), resendRow_);
    resendNote->setFont(look::faceFont(Face::Regular, 11));
    QPalette soft = resendNote->palette();
    soft.setColor(QPalette::WindowText, Theme::inkSoft());
    resendNote->setPalette(soft);
    resend->addStretch(1);
    resend->addWidget(resend_);
    resend->addWidget(resendNote);
    resend->addStretch(1);
    connect(resend_, &QAbstractButton::clicked, this,
            [this] { model_.unitChanges().resendSkipped(); });
    column->addWidget(resendRow_);

    note_ = sentence(this);
    note_->setObjectName(QStringLiteral("deleteNote"));
    column->addWidget(note_);

    bar_ = new DeleteBar(model_, this);
    column->addWidget(bar_);

    // The working signal is left out because nothing in refresh() depends on it; the delete bar
    // connects to it on its own.
    for (auto signal : {&AppModel::connectionChanged, &AppModel::unitChanged})
        connect(&model_, signal, this, &DeleteControls::refresh);
    refresh();
}

// Counts files, not items, so several ticked items in one file add one. With two ticked items in
// file (1, 7) and one in file (1, 9), where only the first file is among deviceFiles(), the result
// is 1. The storage is part of the key, so equal ids on two storages stay apart.
std::size_t DeleteControls::tickedFiles(const AppModel& model) {
    // What gpxTickedFiles() gives, counted without copying the files' bytes.
    std::set<std::pair<std::uint32_t, std::uint32_t>> read, taken;
    for (const auto& f : model.deviceFiles()) read.insert({f.file.storageID, f.file.id});
    for (const auto& item : model.items()) {
        if (!model.unitChanges().marked().contains(item.id)) continue;
        const std::pair key{item.file.storageID, item.file.id};
        if (read.contains(key)) taken.insert(key);
    }
    return taken.size();
}

void DeleteControls::refresh() {
    const auto& items = model_.items();
    const auto& marked = model_.unitChanges().marked();
    bool tracks = false, imported = false, any = false;
    std::vector<DeviceItem> tickedProtected;
    for (const auto& item : items) {
        // One pass sorts the items: an unprotected one decides which quick ticks are offered, a
        // protected one matters only when its id is marked.
        if (tickable(item)) {
            any = true;
            tracks = tracks || item.status == DeviceItem::Status::track;
            imported = imported || item.status == DeviceItem::Status::imported;
        } else if (marked.contains(item.id)) {
            tickedProtected.push_back(item);
        }
    }
    // Buttons for a kind that is not listed disappear, while EVERYTHING keeps its place and fades.
    allTracks_->setVisible(tracks);
    leftovers_->setVisible(imported);
    everything_->setEnabled(any);
    // Goes by the marks themselves, so it also shows when only protected items are ticked.
    untick_->setVisible(!marked.empty());

    const std::size_t files = tickedFiles(model_);
    save_->setText(ongps::qtText(ongps::saveButtonTitle(files)));
    save_->setToolTip(ongps::qtText(ongps::saveButtonHelp(files)));
    save_->setEnabled(files > 0);
    // The title's width changes with the count, so the layout has to ask for the size again.
    save_->updateGeometry();

    const auto note = ongps::protectedNote(tickedProtected);
    protected_->setVisible(note.has_value());
    // Without a note the label is emptied as well as hidden, so no old text stays in it.
    protected_->setText(note ? ongps::qtText(*note) : QString());

    const std::size_t resendable = model_.unitChanges().resendable().size();
    resendRow_->setVisible(resendable > 0);
    // At zero the hidden row keeps its last title, and resendTitle() is not asked for a count of
    // 0.
    if (resendable > 0) {
        resend_->setText(ongps::qtText(ongps::resendTitle(resendable)));
        resend_->updateGeometry();
    }
    // Set on each refresh because the connected unit, and with it the answer to isWatch(), can
    // change.
    note_->setText(ongps::qtText(ongps::deleteNote(model_.isWatch())));
}

}  // namespace pathwright::app
