// SPDX-License-Identifier: GPL-3.0-or-later
#include "state/edit/track_editing.h"

#include "state/app_model.h"
#include "state/edit/edit_work.h"
#include "state/graph/graph.h"

namespace pathwright::app {

namespace {

const QString childName = QStringLiteral("trackEditing");

}  // namespace

TrackEditing& TrackEditing::of(AppModel& model) {
    if (auto* found = model.findChild<TrackEditing*>(childName, Qt::FindDirectChildrenOnly))
        return *found;
    return *new TrackEditing(model);
}

const TrackEditing& TrackEditing::of(const AppModel& model) {
    // Made on first use, so a reader of a model that never edited finds nothing open.
    return of(const_cast<AppModel&>(model));
}

TrackEditing::TrackEditing(AppModel& model)
    : QObject(&model), model_(model), work_(std::make_unique<Work>()) {
    setObjectName(childName);
    work_->indexRest.setSingleShot(true);
    work_->indexRest.setInterval(hoverRestMs);
    connect(&work_->indexRest, &QTimer::timeout, this, &TrackEditing::placeForHover);
    // The model drops its note when the tab changes; the record goes with it.
    connect(&model_, &AppModel::tabChanged, this, [this] {
        if (changeDone_) edit([](Records& s) { s.changeDone.reset(); });
    });
}

TrackEditing::~TrackEditing() = default;

void TrackEditing::edit(const std::function<void(Records&)>& change) {
    Records records{trackChange_, changeDone_, pointEditing_, pointsEvery_};
    change(records);
    model_.graph().edit([&](EditingState& s) {
        s.trackChange =
            trackChange_ ? std::optional<std::string>(kindName(trackChange_->kind)) : std::nullopt;
        s.changeDone = changeDone_ ? std::optional<std::string>(changeDone_->title) : std::nullopt;
        s.pointEditing =
            pointEditing_ ? std::optional<std::string>(pointEditing_->entry.id) : std::nullopt;
        s.pointsEvery = pointsEvery_;
    });
}

}  // namespace pathwright::app
