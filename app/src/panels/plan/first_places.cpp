// SPDX-License-Identifier: GPL-3.0-or-later
#include "panels/plan/first_places.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "look/controls.h"
#include "look/paper.h"
#include "look/theme.h"
#include "look/type.h"
#include "state/app_model.h"
#include "state/planner/planner.h"

namespace pathwright::app {
using look::Face;
using look::Theme;

// Guides the user through the first clicks of a trip with a title, an explanation and a line for
// the start. setTrip fills all three from the trip's first stop and keeps that stop's id, which
// the remove button hands to the planner. The widget does not listen to the model: after a removal
// it shows the old start until setTrip is called again. The start line has to be created before
// its name label and button, which take it as their parent.
FirstPlaces::FirstPlaces(AppModel& model, QWidget* parent)
    : QWidget(parent),
      model_(model),
      title_(look::plainLabel({}, look::faceFont(Face::DinCondensed, 19, 1.2), Theme::ink(), this)),
      explanation_(look::plainLabel({}, look::faceFont(Face::Regular, 12), Theme::inkSoft(), this)),
      start_(new QWidget(this)),
      startName_(look::plainLabel({}, look::faceFont(Face::DemiBold, 12.5), Theme::ink(), start_)),
      remove_(new look::PlainLabelButton(QStringLiteral("REMOVE"), start_)) {
    setObjectName(QStringLiteral("firstPlaces"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(6);
    title_->setContentsMargins(0, 4, 0, 0);
    column->addWidget(title_);
    explanation_->setWordWrap(true);
    column->addWidget(explanation_);

    auto* row = new QHBoxLayout(start_);
    row->setContentsMargins(0, 4, 0, 0);
    row->setSpacing(10);
    auto* mark = look::plainLabel({}, look::symbolFont(9, QFont::Normal), Theme::signal(), start_);
    mark->setText(QStringLiteral("■"));
    row->addWidget(mark);
    // The name takes the spare width, which pushes the remove button to the far end.
    row->addWidget(startName_, 1);
    row->addWidget(remove_);
    column->addWidget(start_);
    connect(remove_, &QAbstractButton::clicked, this, [this] {
        // Without a stop there is no id, and the click does nothing.
        if (first_) model_.planner().removeStop(*first_);
    });
}

QString FirstPlaces::title(const kit::Trip& trip) {
    return trip.stops.empty() ? QStringLiteral("CLICK THE MAP WHERE THE TRIP STARTS")
                              : QStringLiteral("NOW CLICK WHERE IT GOES");
}

QString FirstPlaces::explanation(const kit::Trip& trip) {
    if (trip.stops.empty())
        return QStringLiteral(
            "Each click on the map adds a place, in the order you click. Name them, say how long "
            "you stay, and end a day at any of them.");
    // The return above has dealt with an empty trip, so front() has an element here.
    return QString::fromStdString(trip.stops.front().name) +
           QStringLiteral(
               " is the start. The next click is where the trip goes; keep clicking to add "
               "places on the way.");
}

void FirstPlaces::setTrip(const kit::Trip& trip) {
    title_->setText(title(trip));
    explanation_->setText(explanation(trip));
    start_->setVisible(!trip.stops.empty());
    if (trip.stops.empty()) {
        // Forgets the last id, so that the button cannot ask for a stop of a trip shown earlier.
        first_.reset();
    } else {
        first_ = trip.stops.front().id;
        startName_->setText(QString::fromStdString(trip.stops.front().name));
    }
}

void FirstPlaces::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    look::Rule::paint(painter, QRectF(0, height() - 1, width(), 1), false, Theme::rule());
}

}  // namespace pathwright::app
