// SPDX-License-Identifier: GPL-3.0-or-later
#include "panels/roadbook/connection_line.h"

#include <QHBoxLayout>
#include <QPainter>

#include "look/controls.h"
#include "look/keyed_rows.h"
#include "look/theme.h"
#include "look/type.h"
#include "panels/roadbook/text_line.h"
#include "panels/shared/view_slots.h"
#include "state/app_model.h"

namespace pathwright::app::roadbook {
namespace {

using look::Face;
using look::Theme;

constexpr int dotSize = 9;

void callSlot(const std::function<void(AppModel&)>& call, AppModel& model) {
    if (call) call(model);
}

}  // namespace

ConnectionLine::ConnectionLine(AppModel& model, QWidget* parent)
    : QWidget(parent),
      model_(model),
      title_(new TextLine(look::faceFont(Face::DinAlternate, 12.5, 1.3), Theme::ink(), this)),
      trailing_(new QWidget(this)),
      trailingLayout_(new QHBoxLayout(trailing_)) {
    setObjectName(QStringLiteral("connectionLine"));
    setFixedHeight(24);
    title_->setObjectName(QStringLiteral("connectionTitle"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(dotSize + 8, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(title_, 1);
    row->addWidget(trailing_, 0, Qt::AlignRight | Qt::AlignVCenter);
    trailingLayout_->setContentsMargins(0, 0, 0, 0);
    trailingLayout_->setSpacing(8);
    for (auto signal :
         {&AppModel::connectionChanged, &AppModel::workingChanged, &AppModel::unitChanged})
        connect(&model_, signal, this, &ConnectionLine::refresh);
    refresh();
}

QString ConnectionLine::title() const { return title_->text(); }

QStringList ConnectionLine::trailingNames() const {
    QStringList names;
    for (int i = 0; i < trailingLayout_->count(); ++i)
        if (QWidget* w = trailingLayout_->itemAt(i)->widget()) names << w->objectName();
    return names;
}

void ConnectionLine::addNote(const QString& text, const char* name) {
    auto* note = new TextLine(look::faceFont(Face::Regular, 11.5), Theme::inkSoft(), trailing_,
                              Qt::ElideNone);
    note->setObjectName(QString::fromUtf8(name));
    note->setText(text);
    trailingLayout_->addWidget(note, 0, Qt::AlignVCenter);
}

QWidget* ConnectionLine::addButton(const QString& title, const QString& help, const char* name,
                                   std::function<void()> run) {
    auto* button = new look::InkButton(title, trailing_);
    button->setObjectName(QString::fromUtf8(name));
    if (!help.isEmpty()) button->setToolTip(help);
    connect(button, &QAbstractButton::clicked, this, [run = std::move(run)] { run(); });
    trailingLayout_->addWidget(button, 0, Qt::AlignVCenter);
    return button;
}

void ConnectionLine::refresh() {
    head_ = lineHead(model_.connection(), model_.working());
    title_->setText(head_.title);
    trailingLayout_->setSpacing(model_.connection().is<Connection::Failed>() ? 6 : 8);
    // Later: the button being clicked may be the one that asked for this.
    while (QLayoutItem* item = trailingLayout_->takeAt(0)) {
        look::retire(item->widget());
        delete item;
    }
    AppModel& model = model_;
    const Connection& connection = model_.connection();
    if (const auto* inUse = connection.as<Connection::InUse>()) {
        // A pid of 0 or less is no program of its own: a signal to it would reach our group.
        if (inUse->pid > 0)
            addButton(QStringLiteral("QUIT ") + quitShortName(inUse->app), {}, "quit",
                      [&model] { callSlot(ViewSlots::table().calls.quitOwner, model); });
    } else if (connection.is<Connection::Ready>()) {
        addNote(freeSpaceNote(model_), "freeSpace");
        if (!model_.driveVolumes().empty()) {
            QWidget* eject =
                addButton(QStringLiteral("EJECT"),
                          QStringLiteral(
                              "Eject the GPS, then unplug it. It reads the routes when it starts."),
                          "eject", [&model] { callSlot(ViewSlots::table().calls.eject, model); });
            eject->setEnabled(!model_.working());
        }
    } else if (connection.is<Connection::Failed>()) {
        addButton(QStringLiteral("SEND LOG"),
                  QStringLiteral("Shows what went wrong, ready to email to support"), "sendLog",
                  [] {
                      if (const auto& open = ViewSlots::table().calls.openLog) open();
                  });
        addButton(QStringLiteral("TRY AGAIN"), {}, "tryAgain", [&model] { model.refreshDevice(); });
    } else if (connection.is<Connection::Ejected>()) {
        addNote(QStringLiteral("safe to unplug"), "safeToUnplug");
    } else if (connection.is<Connection::Unidentified>()) {
        addButton(QStringLiteral("TRY AGAIN"),
                  QStringLiteral("Unplug the GPS, wake it so its screen is on, plug it in again, "
                                 "then try again"),
                  "tryAgain", [&model] { model.refreshDevice(); });
    } else if (connection.is<Connection::Unplugged>()) {
        addNote(QStringLiteral("plug in the USB cable"), "plugIn");
    }
    trailing_->setVisible(trailingLayout_->count() > 0);
    update();
}

void ConnectionLine::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF dot(0, (height() - dotSize) / 2.0, dotSize, dotSize);
    painter.setPen(Qt::NoPen);
    painter.setBrush(head_.dot);
    painter.drawEllipse(dot);
    if (head_.hollow) {
        // Drawn inside the dot's edge.
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(Theme::withAlpha(Theme::ink(), 0.5f), 1.5));
        painter.drawEllipse(dot.adjusted(0.75, 0.75, -0.75, -0.75));
    }
}

}  // namespace pathwright::app::roadbook
