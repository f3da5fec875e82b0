// SPDX-License-Identifier: GPL-3.0-or-later
#include "panels/roadbook/update_strip.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "log/build_info.h"
#include "look/dimming.h"
#include "look/link_pointer.h"
#include "look/theme.h"
#include "look/type.h"
#include "panels/roadbook/text_line.h"
#include "panels/shared/view_slots.h"
#include "state/app_model.h"
#include "state/update/updates.h"

namespace pathwright::app::roadbook {

using look::Face;
using look::Theme;

// Offers a newer release in a dark strip, with one button to put it off and one to get it. Both
// clicks go out through the calls in ViewSlots, so a click does nothing while its entry is empty.
// refresh writes the texts and the install button's state from the model's update state, once at
// construction and again on updateChanged. StripButton takes its width from its title and paints
// its own ground.
StripButton::StripButton(const QString& title, double pixels, QColor text, QColor ground,
                         int padding, int height, QWidget* parent)
    : HoverButton(title, 10, parent),
      text_(text),
      ground_(ground),
      padding_(padding),
      height_(height) {
    setFont(look::faceFont(Face::DinAlternate, pixels, 1.4));
}

// Padding counts on both sides: 12 makes the button 24 wider than its title, 0 leaves it as wide
// as the title.
QSize StripButton::sizeHint() const { return {titleWidth() + 2 * padding_, height_}; }

void StripButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setOpacity(look::inheritedOpacity(this));
    // A transparent ground has alpha 0, so LATER skips both fills and lets the strip's ink show
    // through.
    if (ground_.alpha() > 0) {
        // A ground button shows the pointer by fading its ground; a bare one by its text.
        painter.fillRect(rect(),
                         Theme::withAlpha(ground_, hovering() && isEnabled() ? 0.85f : 1.0f));
        // Ink is laid over the ground before the title is drawn, so it darkens the ground without
        // covering the text.
        if (!isEnabled()) painter.fillRect(rect(), Theme::withAlpha(Theme::ink(), 0.35f));
    }
    painter.setFont(font());
    painter.setPen(isEnabled() ? text_ : Theme::withAlpha(text_, 0.5f));
    painter.drawText(rect(), Qt::AlignCenter, text());
}

UpdateStrip::UpdateStrip(AppModel& model, QWidget* parent)
    : QWidget(parent),
      model_(model),
      heading_(new TextLine(look::faceFont(Face::DinCondensed, 19, 1.4), Theme::paper(), this)),
      note_(new TextLine(look::faceFont(Face::Regular, 10.5),
                         Theme::withAlpha(Theme::paper(), 0.75f), this)),
      later_(new StripButton(QStringLiteral("LATER"), 10, Theme::withAlpha(Theme::paper(), 0.75f),
                             Qt::transparent, 0, 26, this)),
      install_(new StripButton(QStringLiteral("UPDATE"), 10.5, Qt::white, Theme::signal(), 12, 26,
                               this)) {
    setObjectName(QStringLiteral("updateStrip"));
    later_->setObjectName(QStringLiteral("later"));
    install_->setObjectName(QStringLiteral("install"));
    later_->setToolTip(QStringLiteral("Hide this until Pathwright is opened again"));
    look::linkPointer(install_);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 8, 14, 8);
    row->setSpacing(12);
    auto* column = new QVBoxLayout;
    column->setSpacing(1);
    column->setContentsMargins(0, 3, 0, 0);
    column->addWidget(heading_);
    column->addWidget(note_);
    // The texts alone have a stretch factor, so they take the spare width and the buttons stay at
    // the right.
    row->addLayout(column, 1);
    row->addWidget(later_, 0, Qt::AlignVCenter);
    row->addWidget(install_, 0, Qt::AlignVCenter);
    connect(later_, &QAbstractButton::clicked, this, [this] {
        // The entry is looked up at each click, not copied here, so one filled after the strip was
        // built still works.
        if (const auto& call = ViewSlots::table().calls.postponeUpdate) call(model_);
    });
    connect(install_, &QAbstractButton::clicked, this, [this] {
        if (const auto& call = ViewSlots::table().calls.installUpdate) call(model_);
    });
    connect(&model_, &AppModel::updateChanged, this, &UpdateStrip::refresh);
    // The signal tells only of later changes, so the first texts come from this call. It needs the
    // labels and buttons to exist already.
    refresh();
}

QString UpdateStrip::installTitle() const {
    // A text in updating goes ahead of both plain titles, and refresh disables the button for as
    // long as it is there.
    if (const auto& updating = model_.updates().state().updating)
        return QString::fromStdString(*updating);
    return model_.updates().updatesInPlace() ? QStringLiteral("UPDATE")
                                             : QStringLiteral("DOWNLOAD");
}

QString UpdateStrip::installHelp() const {
    const auto& release = model_.updates().state().newerRelease;
    // The first wording names the version, so it needs a release as well as an update in place;
    // otherwise the browser wording is used.
    if (model_.updates().updatesInPlace() && release)
        return QStringLiteral("Download version ") + QString::fromStdString(release->version) +
               QStringLiteral(", put it in place of this one and open it");
    return QStringLiteral("Open the download in your browser");
}

void UpdateStrip::refresh() {
    const auto& release = model_.updates().state().newerRelease;
    // An absent release must not be dereferenced, so an empty version takes its place. Whether the
    // strip is shown is not decided here.
    heading_->setText(QStringLiteral("VERSION ") +
                      QString::fromStdString(release ? release->version : std::string()) +
                      QStringLiteral(" IS OUT"));
    note_->setText(QStringLiteral("You have ") + QString::fromStdString(kit::BuildInfo::version()) +
                   QStringLiteral("; your settings stay."));
    install_->setText(installTitle());
    install_->setToolTip(installHelp());
    install_->setEnabled(!model_.updates().state().updating);
    // sizeHint follows the title, so a change such as UPDATE to DOWNLOAD needs a new layout.
    install_->updateGeometry();
}

void UpdateStrip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Theme::ink());
}

}  // namespace pathwright::app::roadbook
