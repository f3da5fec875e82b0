// SPDX-License-Identifier: GPL-3.0-or-later
#include "panels/edit/change_done_note.h"

#include <QVBoxLayout>

#include "panels/shared/list_notice.h"
#include "state/app_model.h"
#include "state/edit/track_editing.h"

namespace pathwright::app {

// Shows the outcome of a finished edit for as long as TrackEditing holds one, and hides itself
// otherwise. The editingChanged signal drives refresh(), which also runs once at construction to
// set the first state.
ChangeDoneNote::ChangeDoneNote(AppModel& model, QWidget* parent)
    : QWidget(parent),
      model_(model),
      edits_(TrackEditing::of(model)),
      notice_(new ListNotice({}, {}, {}, {}, this)) {
    setObjectName(QStringLiteral("changeDone"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(notice_);
    connect(&model_, &AppModel::editingChanged, this, &ChangeDoneNote::refresh);
    refresh();
}

void ChangeDoneNote::refresh() {
    const auto& done = edits_.changeDone();
    setVisible(done.has_value());
    if (!done) return;
    // The action captures only this, not done, so it stays valid after that record is gone.
    notice_->set(QString::fromStdString(done->title), QString::fromStdString(done->text),
                 QString::fromStdString(done->action), [this] { edits_.trashOriginals(); });
}

}  // namespace pathwright::app
