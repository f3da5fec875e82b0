// SPDX-License-Identifier: GPL-3.0-or-later
#include "panels/tosend/destination_picker.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <algorithm>

#include "look/theme.h"
#include "look/type.h"
#include "panels/tosend/tosend_texts.h"
#include "state/app_model.h"
#include "state/send_list.h"

namespace pathwright::app::tosend {

using look::Face;
using look::Theme;

namespace {

// Shows the unit's storages as a strip of segments and lets a click choose where things are sent.
// The choice itself lives in the model's send list: a click writes it there, and refresh() reads
// it back to mark the matching segment. A unitChanged signal goes through rebuild(), which
// replaces the segments only if the storages differ, while changed only refreshes the marks.
// Segments are matched to storages by id.
constexpr int segmentHeight = 26;

const QFont& choiceFont() {
    static const QFont font = look::faceFont(Face::DinAlternate, 10, 1.2);
    return font;
}

}  // namespace

StorageChoice::StorageChoice(const kit::DeviceStorage& storage, QWidget* parent)
    : QAbstractButton(parent), storage_(storage.id) {
    setText(QString::fromStdString(storage.name).toUpper());
    setToolTip(pickerHelp(storage));
    setFixedHeight(segmentHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
}

void StorageChoice::setChosen(bool chosen) {
    if (chosen == chosen_) return;
    chosen_ = chosen;
    update();
}

QSize StorageChoice::sizeHint() const {
    // Of the 17 pixels, 16 are the side padding paintEvent() leaves and 1 makes up for the
    // fraction the cast drops. An advance of 61.4 gives 78, which leaves 62 for the text, so
    // nothing is elided at this width.
    return {static_cast<int>(QFontMetricsF(choiceFont()).horizontalAdvance(text())) + 17,
            segmentHeight};
}

void StorageChoice::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), chosen_ ? Theme::ink() : Theme::paper());
    painter.setFont(choiceFont());
    painter.setPen(chosen_ ? Theme::paper() : Theme::ink());
    const QString shown =
        QFontMetricsF(choiceFont()).elidedText(text(), Qt::ElideRight, std::max(0, width() - 16));
    painter.drawText(rect().adjusted(8, 0, -8, 0), Qt::AlignCenter, shown);
}

DestinationPicker::DestinationPicker(AppModel& model, QWidget* parent)
    : QWidget(parent), model_(model), segments_(new QWidget(this)) {
    setObjectName(QStringLiteral("destinationPicker"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    auto* label = new QLabel(QStringLiteral("SEND TO"), this);
    label->setFont(look::faceFont(Face::DinAlternate, 10.5, 1.4));
    QPalette soft = label->palette();
    soft.setColor(QPalette::WindowText, Theme::inkSoft());
    label->setPalette(soft);
    row->addWidget(label);
    auto* strip = new QHBoxLayout(segments_);
    // The frame and dividers are painted by the picker over one-pixel gaps.
    strip->setContentsMargins(1, 1, 1, 1);
    strip->setSpacing(1);
    row->addWidget(segments_, 1);
    connect(&model_, &AppModel::unitChanged, this, &DestinationPicker::rebuild);
    connect(&model_, &AppModel::changed, this, &DestinationPicker::refresh);
    rebuild();
}

void DestinationPicker::rebuild() {
    // Equal storages keep the existing segments and only update the marks. On the first call
    // shown_ and choices_ are both empty, so it goes on to build.
    if (model_.storages() == shown_ && !choices_.empty()) return refresh();
    shown_ = model_.storages();
    // Deleting a child widget also takes it out of its layout, so the strip needs no clearing of
    // its own.
    for (auto* choice : choices_) delete choice;
    choices_.clear();
    for (const auto& storage : shown_) {
        auto* choice = new StorageChoice(storage, segments_);
        segments_->layout()->addWidget(choice);
        choices_.push_back(choice);
        // The id is captured by value because storage refers into shown_, which the next rebuild
        // overwrites. The storage is then looked up afresh in the model, and a click does nothing
        // if it is gone or already chosen.
        connect(choice, &QAbstractButton::clicked, this, [this, id = storage.id] {
            const auto* chosen = model_.sendList().destinationStorage();
            if (chosen && chosen->id == id) return;
            for (const auto& s : model_.storages())
                if (s.id == id) return model_.sendList().setDestination(s);
        });
    }
    refresh();
}

void DestinationPicker::refresh() {
    const auto* chosen = model_.sendList().destinationStorage();
    for (auto* choice : choices_) choice->setChosen(chosen && chosen->id == choice->storage());
    update();
}

void DestinationPicker::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // A parent paints before its children, so the segments cover this ink fill except in the
    // one-pixel margins and gaps.
    const QRect frame = segments_->geometry();
    painter.fillRect(frame, Theme::ink());
}

}  // namespace pathwright::app::tosend
