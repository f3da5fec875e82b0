// SPDX-License-Identifier: GPL-3.0-or-later
#include "panels/tosend/send_controls.h"

#include <fmt/format.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "look/controls.h"
#include "look/theme.h"
#include "look/type.h"
#include "panels/tosend/before_sending.h"
#include "panels/tosend/destination_picker.h"
#include "panels/tosend/send_bar.h"
#include "panels/tosend/tosend_texts.h"
#include "state/app_model.h"
#include "state/send_list.h"

namespace pathwright::app::tosend {

using look::Face;
using look::Theme;

namespace {

// Assembles the controls under the list and keeps them in step with the model. The constructor
// builds the fixed parts once, and refresh() runs on every change of the model to show, hide or
// refill them. The slider is the one control here that writes to the model itself; the picker and
// the send bar look after themselves. Warnings and the panel of first steps vary with the data, so
// refresh() remembers what it last built them from and replaces them only when that differs.
QLabel* sentence(Face face, QColor colour, QWidget* parent) {
    auto* label = new QLabel(parent);
    // Route and map names come from files and the unit: never read as markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(look::faceFont(face, 11));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    return label;
}

void tint(QLabel* label, QColor colour) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}

}  // namespace

// Members are initialised in the order the header declares them. pinRow_ has to stay ahead of
// slider_ and value_, which take it as their parent.
SendControls::SendControls(AppModel& model, QWidget* parent)
    : QWidget(parent),
      model_(model),
      column_(new QVBoxLayout(this)),
      pinRow_(new QWidget(this)),
      slider_(new QSlider(Qt::Horizontal, pinRow_)),
      value_(new QLabel(pinRow_)),
      course_(sentence(Face::Regular, Theme::inkSoft(), this)),
      pinNote_(sentence(Face::Regular, Theme::inkSoft(), this)),
      picker_(new DestinationPicker(model, this)),
      elsewhere_(new QWidget(this)),
      mapWarning_(sentence(Face::DemiBold, Theme::signal(), this)),
      bar_(new SendBar(model, this)) {
    setObjectName(QStringLiteral("sendControls"));
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(10);

    auto* row = new QHBoxLayout(pinRow_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    pinRow_->setToolTip(
        QStringLiteral("How far apart the pins sit along a track. Closer pins hold the GPS more "
                       "tightly to your planned line."));
    auto* pinEvery = new QLabel(QStringLiteral("PIN EVERY"), pinRow_);
    pinEvery->setFont(look::faceFont(Face::DinAlternate, 10.5, 1.4));
    tint(pinEvery, Theme::inkSoft());
    row->addWidget(pinEvery);
    slider_->setObjectName(QStringLiteral("pinSpacing"));
    // With 5 km per step the range is 2 to 20, and position 7 stands for 35 km.
    slider_->setRange(10 / kmPerStep, 100 / kmPerStep);
    slider_->setSingleStep(1);
    slider_->setPageStep(1);
    slider_->setTracking(true);
    slider_->setAccessibleName(QStringLiteral("pin spacing"));
    QPalette inked = slider_->palette();
    inked.setColor(QPalette::Highlight, Theme::ink());
    slider_->setPalette(inked);
    row->addWidget(slider_, 1);
    value_->setFont(look::faceFont(Face::DinCondensed, 20));
    tint(value_, Theme::ink());
    value_->setFixedWidth(58);
    value_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    value_->setContentsMargins(0, 4, 0, 0);
    row->addWidget(value_);
    connect(slider_, &QSlider::valueChanged, this, [this](int steps) {
        // Works on a copy of the current options, so that only the spacing changes and the rest is
        // written back as it was.
        kit::RouteOptions options = model_.sendList().options();
        options.spacingKm = steps * kmPerStep;
        model_.sendList().setOptions(options);
    });

    course_->setText(courseNote());
    auto* warnings = new QVBoxLayout(elsewhere_);
    warnings->setContentsMargins(0, 0, 0, 0);
    warnings->setSpacing(10);

    // before_ is not in this column yet: refresh() inserts it above mapWarning_ when it is needed.
    for (QWidget* part : {static_cast<QWidget*>(course_), pinRow_, static_cast<QWidget*>(pinNote_),
                          static_cast<QWidget*>(picker_), elsewhere_})
        column_->addWidget(part);
    column_->addWidget(mapWarning_);
    column_->addWidget(bar_);
    connect(&model_, &AppModel::changed, this, &SendControls::refresh);
    refresh();
}

// isHidden() tells whether a part was itself hidden, so the answer also holds while the window is
// not on screen.
std::vector<QLabel*> SendControls::warnings() const {
    std::vector<QLabel*> out;
    if (!elsewhere_->isHidden()) out = elsewhereLines_;
    if (!mapWarning_->isHidden()) out.push_back(mapWarning_);
    return out;
}

void SendControls::refresh() {
    const bool watch = model_.isWatch();
    look::setShown(course_, watch);
    look::setShown(pinRow_, !watch);
    const auto options = model_.sendList().options();
    {
        // Without the blocker, this setValue() would run the valueChanged handler and write the
        // rounded spacing back. A spacing of 33 km puts the slider at 7, which would turn it into
        // 35 km; this way the options keep 33 and the value reads "33 KM".
        const QSignalBlocker quiet(slider_);
        slider_->setValue(static_cast<int>(std::lround(options.spacingKm / kmPerStep)));
    }
    value_->setText(QString::fromStdString(fmt::format("{} KM", std::lround(options.spacingKm))));

    const auto routeOptions = model_.sendList().routeOptions();
    // A watch's course has no pins: the course line above says what it gets.
    look::setShown(pinNote_, model_.readsGPXFolderAsIs() && !watch);
    pinNote_->setText(
        pinNote(routeOptions.effectiveSpacingKm(), options.spacingKm, routeOptions.maxPoints));

    const bool ready = model_.connection().is<Connection::Ready>();
    // With fewer than two storages there is nothing to choose between, so the picker stays hidden.
    look::setShown(picker_, ready && model_.storages().size() >= 2);

    auto elsewhere = model_.sendList().routesAlsoElsewhere();
    // The labels are made anew only when the pairs of route and place differ, so other model
    // changes leave them alone.
    if (elsewhere != elsewhereShown_) {
        for (auto* line : elsewhereLines_) delete line;
        elsewhereLines_.clear();
        for (const auto& [route, place] : elsewhere) {
            auto* line = sentence(Face::DemiBold, Theme::signal(), elsewhere_);
            line->setText(elsewhereWarning(route, place));
            elsewhere_->layout()->addWidget(line);
            elsewhereLines_.push_back(line);
        }
        elsewhereShown_ = std::move(elsewhere);
    }
    // Tests the stored copy, because elsewhere may just have been moved from.
    look::setShown(elsewhere_, !elsewhereShown_.empty());

    auto blocking = model_.sendList().oldRoutesBlockingSend();
    const bool handheld = model_.isHandheld();
    // The panel fixes its texts when it is built, so a change in the names or in the kind of unit
    // calls for a new one.
    if (blocking != beforeShown_ || handheld != beforeHandheld_ ||
        (!before_ && !blocking.empty())) {
        delete before_;
        before_ = nullptr;
        if (!blocking.empty()) {
            before_ = new BeforeSending(blocking, handheld, this);
            // The index is looked up after the old panel is deleted, since that deletion shifts
            // the positions in the column. The new panel lands below the elsewhere warnings and
            // above the map warning.
            column_->insertWidget(column_->indexOf(mapWarning_), before_);
        }
        beforeShown_ = std::move(blocking);
        beforeHandheld_ = handheld;
    }

    const auto missing = model_.sendList().neededMapsMissingForSend();
    const bool warnMaps = ready && model_.sendList().routesToSend() >= 1 && !missing.empty();
    look::setShown(mapWarning_, warnMaps);
    // The text is set only when the warning is shown; while hidden it keeps the last one, so check
    // visibility before reading it.
    if (warnMaps) mapWarning_->setText(missingMapsWarning(missing));
}

}  // namespace pathwright::app::tosend
