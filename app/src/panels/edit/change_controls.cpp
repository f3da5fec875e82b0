// SPDX-License-Identifier: GPL-3.0-or-later
#include "panels/edit/change_controls.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "look/controls.h"
#include "look/theme.h"
#include "look/type.h"
#include "panels/edit/edit_parts.h"
#include "state/app_model.h"
#include "state/edit/track_editing.h"

namespace pathwright::app {

using edit_parts::qt;

using edit_parts::label;
using look::Face;
using look::Theme;
using Kind = TrackChange::Kind;

namespace {

// Shows two footers, of which at most one is visible: PointControls while a point edit is open,
// and the pieces inside change_ for any other change that has its words. Both classes work on the
// TrackEditing that belongs to the model and keep no edit state of their own. Clicks and typing go
// into it as calls, and the model's editingChanged signal brings the result back through
// refresh(), which sets every text and visibility anew. Each constructor builds its widgets first
// and calls refresh() last, because refresh() uses them without null checks.
QVBoxLayout* plainColumn(QWidget* widget, int spacing) {
    auto* column = new QVBoxLayout(widget);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing);
    return column;
}

}  // namespace

ChangeControls::ChangeControls(AppModel& model, QWidget* parent)
    : QWidget(parent), model_(model), edits_(TrackEditing::of(model)) {
    setObjectName(QStringLiteral("changeControls"));
    auto* column = plainColumn(this, 0);
    pointControls_ = new PointControls(model_, this);
    column->addWidget(pointControls_);

    // One parent for all pieces of the change, so that a single setVisible() in refresh() switches
    // them together and showsChange() has one widget to ask.
    change_ = new QWidget(this);
    auto* pieces = plainColumn(change_, 8);
    warning_ = new edit_parts::WarningBox(change_);
    heading_ =
        label({}, look::faceFont(Face::DinAlternate, 9.5, 1.3), edit_parts::darkAmber(), warning_);
    sentence_ = label({}, look::faceFont(Face::Regular, 11.5), Theme::ink(), warning_, true);
    warning_->column()->addWidget(heading_);
    warning_->column()->addWidget(sentence_);
    pieces->addWidget(warning_);
    nameRow_ = new edit_parts::NameRow(change_);
    pieces->addWidget(nameRow_);
    save_ = new edit_parts::SaveButton(change_);
    pieces->addWidget(save_);
    auto* bottom = new QHBoxLayout;
    cancel_ = new look::PlainLabelButton(QStringLiteral("CANCEL"), change_);
    bottom->addWidget(cancel_);
    // This stretch and beside_ both have factor 1, so they share the spare width of the row
    // equally and CANCEL keeps its own size at the left.
    bottom->addStretch(1);
    beside_ = label({}, look::faceFont(Face::Regular, 11), Theme::inkSoft(), change_, true);
    beside_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    bottom->addWidget(beside_, 1);
    pieces->addLayout(bottom);
    column->addWidget(change_);

    // textEdited comes from the user's typing and not from setText(), so a name set by the program
    // is not sent back as an edit.
    connect(nameRow_->field(), &QLineEdit::textEdited, this,
            [this](const QString& text) { edits_.setChangeName(text.toStdString()); });
    connect(save_, &QAbstractButton::clicked, this, [this] { edits_.saveChange(); });
    connect(cancel_, &QAbstractButton::clicked, this, [this] { edits_.cancelChange(); });
    connect(&model_, &AppModel::editingChanged, this, &ChangeControls::refresh);
    refresh();
}

// isHidden() tells whether this widget itself was hidden, where isVisible() would also be false as
// long as the window has not been shown.
bool ChangeControls::showsChange() const { return !change_->isHidden(); }

void ChangeControls::refresh() {
    const TrackEditing& editing = edits_;
    pointControls_->setVisible(editing.pointEditing().has_value());
    // A point edit wins over a track change, and a change without words counts as none, since
    // everything below reads them. ChangeSheet::refresh() picks its change by the same test, so
    // the body and the footer switch together.
    const TrackChange* change =
        !editing.pointEditing() && editing.trackChange() && editing.trackChange()->words
            ? &*editing.trackChange()
            : nullptr;
    change_->setVisible(change != nullptr);
    // The old texts stay in the hidden widgets; they are set again before the pieces are next
    // shown.
    if (!change) return;
    const auto& words = *change->words;
    // A problem outweighs a failed save: the change cannot be saved as it stands.
    if (words.problem && words.problem->size() >= 2) {
        heading_->setText(qt((*words.problem)[0]));
        sentence_->setText(qt((*words.problem)[1]));
        warning_->show();
    } else if (change->failed) {
        heading_->setText(QStringLiteral("COULD NOT SAVE THE NEW TRACK"));
        sentence_->setText(qt(*change->failed));
        warning_->show();
    } else {
        warning_->hide();
    }
    // A split has no single name for the result: its parts are named in their own rows of the
    // change sheet.
    nameRow_->setVisible(change->kind != Kind::split);
    nameRow_->field()->show(qt(change->name));
    save_->setText(change->saving ? QString::fromUtf8("SAVING\u2026") : qt(words.button));
    // Disabled during a save as well, so that a second click cannot call saveChange() again before
    // the first has finished.
    save_->setEnabled(!words.problem && !change->saving);
    save_->update();
    beside_->setText(qt(words.beside));
}

PointControls::PointControls(AppModel& model, QWidget* parent)
    : QWidget(parent), model_(model), edits_(TrackEditing::of(model)) {
    setObjectName(QStringLiteral("pointControls"));
    auto* pieces = plainColumn(this, 8);

    leave_ = new edit_parts::WarningBox(this);
    leave_->column()->setSpacing(4);
    leave_->column()->addWidget(label(QStringLiteral("LEAVE WITHOUT SAVING?"),
                                      look::faceFont(Face::DinAlternate, 9.5, 1.3),
                                      edit_parts::darkAmber(), leave_));
    leaveSentence_ = label({}, look::faceFont(Face::Regular, 11.5), Theme::ink(), leave_, true);
    leave_->column()->addWidget(leaveSentence_);
    leave_->column()->addSpacing(5);
    auto* answers = new QHBoxLayout;
    answers->setSpacing(14);
    auto* keep = new look::InkButton(QStringLiteral("KEEP EDITING"), leave_);
    // Kept as a plain QWidget because the header does not declare InkButton; the local pointer
    // keeps the button type that connect() needs.
    keep_ = keep;
    leaveButton_ = new look::PlainLabelButton(QStringLiteral("LEAVE"), leave_);
    answers->addWidget(keep);
    answers->addWidget(leaveButton_);
    answers->addStretch(1);
    leave_->column()->addLayout(answers);
    pieces->addWidget(leave_);
    // Neither answer touches the box. KEEP EDITING clears the leaving flag, and the box follows
    // that flag at the next refresh().
    connect(keep, &QAbstractButton::clicked, this, [this] { edits_.setLeaving(false); });
    connect(leaveButton_, &QAbstractButton::clicked, this,
            [this] { edits_.cancelPointEdit(true); });

    failure_ = new edit_parts::WarningBox(this);
    failure_->column()->setContentsMargins(14, 10, 10, 10);
    failureText_ = label({}, look::faceFont(Face::Regular, 11.5), Theme::ink(), failure_, true);
    failure_->column()->addWidget(failureText_);
    pieces->addWidget(failure_);

    nameRow_ = new edit_parts::NameRow(this);
    pieces->addWidget(nameRow_);
    save_ = new edit_parts::SaveButton(this);
    pieces->addWidget(save_);
    auto* bottom = new QHBoxLayout;
    cancel_ = new look::PlainLabelButton(QStringLiteral("CANCEL"), this);
    bottom->addWidget(cancel_);
    bottom->addStretch(1);
    bottom->addWidget(label(QStringLiteral("The original stays in the history."),
                            look::faceFont(Face::Regular, 11), Theme::inkSoft(), this));
    pieces->addLayout(bottom);

    connect(nameRow_->field(), &QLineEdit::textEdited, this,
            [this](const QString& text) { edits_.setPointName(text.toStdString()); });
    connect(save_, &QAbstractButton::clicked, this, [this] { edits_.savePointEdit(); });
    // CANCEL passes false where the LEAVE answer above passes true; whether the question appears
    // is then read from edit->leaving.
    connect(cancel_, &QAbstractButton::clicked, this, [this] { edits_.cancelPointEdit(false); });
    connect(&model_, &AppModel::editingChanged, this, &PointControls::refresh);
    refresh();
}

void PointControls::refresh() {
    const auto& edit = edits_.pointEditing();
    // Without a point edit there is nothing to read, and ChangeControls hides this whole widget,
    // so the stale texts are not seen.
    if (!edit) return;
    const auto changes = edit->view.changes.size();
    leave_->setVisible(edit->leaving);
    // The count is worked into the inner text first and that text into the sentence: 1 gives "Your
    // change will be lost.", 3 gives "Your 3 changes will be lost."
    if (edit->leaving)
        leaveSentence_->setText(
            QStringLiteral("Your %1 will be lost. The original track is untouched.")
                .arg(changes == 1 ? QStringLiteral("change")
                                  : QStringLiteral("%1 changes").arg(changes)));
    // The leave question takes precedence, so the two boxes are never shown at once; a failure
    // that is still set comes back when the question is answered with KEEP EDITING.
    failure_->setVisible(!edit->leaving && edit->failed.has_value());
    if (edit->failed) failureText_->setText(qt(*edit->failed));
    nameRow_->field()->show(qt(edit->name));
    save_->setText(edit->saving ? QString::fromUtf8("SAVING\u2026")
                                : QStringLiteral("SAVE AS A NEW TRACK"));
    // An edit without changes has nothing to save as a new track, and a running save must not be
    // started twice.
    save_->setEnabled(changes > 0 && !edit->saving);
    save_->update();
}

}  // namespace pathwright::app
