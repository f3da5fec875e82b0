// SPDX-License-Identifier: GPL-3.0-or-later
#include "panels/roadbook/list_strips.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "look/controls.h"
#include "look/paper.h"
#include "look/theme.h"
#include "look/type.h"
#include "look/wrapping_label.h"
#include "panels/roadbook/text_line.h"
#include "panels/shared/view_slots.h"
#include "state/app_model.h"

namespace pathwright::app::roadbook {
namespace {

using look::Face;
using look::Theme;

// Builds the fixed pieces that sit in the roadbook's lists: a thin section heading, a warning
// block and the invitation shown for an empty list. Each constructor lays its child widgets out
// once, and each paintEvent then draws only the ground, rule or frame behind them. The texts come
// in through the constructors and have no setters, so a change of wording means building a new
// strip. Clicks leave through a callback: SubStrip runs the action it was given, while
// DropInvitation looks up a call in the ViewSlots table. This helper makes the wrapping text used
// by the last two.
QLabel* wrappingLabel(const QString& text, const QFont& font, QColor colour, QWidget* parent,
                      Qt::Alignment align = Qt::AlignLeft) {
    auto* label = new look::WrappingLabel(text, parent);
    label->setFont(font);
    // AlignTop is added to whatever the caller asks for, so text in a label taller than its lines
    // starts at the top instead of floating in the middle.
    label->setAlignment(align | Qt::AlignTop);
    // The palette is a copy, so the change has to be set back on the label. WindowText is the role
    // a label draws its text with, and the other roles stay as they were.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

}  // namespace

SubStrip::SubStrip(const QString& title, const QString& note, std::optional<Action> action,
                   QWidget* parent)
    : QWidget(parent) {
    setFixedHeight(24);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 0, 14, 0);
    row->setSpacing(12);
    auto* heading = new TextLine(look::faceFont(Face::DinAlternate, 10.5, 1.6), Theme::ink(), this,
                                 Qt::ElideNone);
    heading->setText(title);
    row->addWidget(heading);
    if (action) {
        auto* button = new look::PlainLabelButton(action->title, this);
        // The callback is copied into the lambda because action is a parameter and is gone once
        // the constructor returns. An empty function is skipped, since calling an empty
        // std::function throws.
        QObject::connect(button, &QAbstractButton::clicked, this, [run = action->run] {
            if (run) run();
        });
        row->addWidget(button);
    }
    // The stretch takes the spare width, which keeps title and button at the left and pushes the
    // note to the right edge.
    row->addStretch(1);
    auto* noteLine = new TextLine(look::faceFont(Face::Regular, 10.5), Theme::inkSoft(), this);
    noteLine->setText(note);
    row->addWidget(noteLine, 0);
}

void SubStrip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Theme::paperShade());
    look::Rule::paint(painter, QRectF(0, height() - 1, width(), 1), false, Theme::rule());
}

WarningStrip::WarningStrip(const QString& title, const QString& text, QWidget* parent)
    : QWidget(parent) {
    // No height is fixed here, unlike in SubStrip: the wrapped text decides how tall the block
    // becomes at a given width.
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 10, 14, 10);
    column->setSpacing(4);
    auto* heading = new TextLine(look::faceFont(Face::DinAlternate, 10.5, 1.6), Theme::paper(),
                                 this, Qt::ElideNone);
    heading->setText(title);
    column->addWidget(heading);
    column->addWidget(wrappingLabel(text, look::faceFont(Face::Regular, 11),
                                    Theme::withAlpha(Theme::paper(), 0.92f), this));
}

void WarningStrip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Theme::signal());
}

QString DropInvitation::explanation() {
    return QStringLiteral(
        "Any GPX with tracks or routes, from Duneway, Gaia, Komoot, Calimoto or any other "
        "planner: each track becomes a route the GPS can navigate. Or a map: drop the .gmapi or "
        ".gmap you downloaded (Duneway, OpenMTBMap, Freizeitkarte\u2026) and the app packs it "
        "into the one file the GPS reads. A ready-made .img or the zip around one works too.");
}

DropInvitation::DropInvitation(AppModel& model, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("dropInvitation"));
    auto* column = new QVBoxLayout(this);
    // 14 outside the frame, then 22 / 20 inside it.
    column->setContentsMargins(14 + 22, 14 + 20, 14 + 22, 14 + 20);
    column->setSpacing(7);
    auto* heading = new TextLine(look::faceFont(Face::DinCondensed, 24, 1.4), Theme::ink(), this,
                                 Qt::ElideNone);
    heading->setText(QStringLiteral("DROP A GPX FILE HERE"));
    column->addSpacing(5);
    column->addWidget(heading, 0, Qt::AlignHCenter);
    column->addWidget(wrappingLabel(explanation(), look::faceFont(Face::Regular, 12),
                                    Theme::inkSoft(), this, Qt::AlignHCenter));
    auto* choose = new look::InkButton(QStringLiteral("CHOOSE A FILE"), this);
    choose->setObjectName(QStringLiteral("chooseFile"));
    // The model is captured by reference, so it has to outlive this widget. The slot is read at
    // the click and not at construction, and an empty slot makes the click do nothing.
    QObject::connect(choose, &QAbstractButton::clicked, this, [&model] {
        if (const auto& call = ViewSlots::table().calls.chooseFiles) call(model);
    });
    column->addSpacing(4);
    column->addWidget(choose, 0, Qt::AlignHCenter);
}

void DropInvitation::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = QRectF(rect()).adjusted(14, 14, -14, -14);
    QPainterPath path;
    // The inset is half the pen's width of 1.3, so the outer edge of the stroke lies on the frame
    // instead of 0.65 beyond it.
    path.addRoundedRect(frame.adjusted(0.65, 0.65, -0.65, -0.65), 3, 3);
    QPen pen(Theme::inkFaint(), 1.3, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
    // Qt counts dashes in pen widths. Dividing by 1.3 gives dashes of 6 and gaps of 4 in the
    // widget's own units, and the flat caps keep the dashes from growing at their ends. A new pen
    // width has to be changed in both places and in the inset above.
    pen.setDashPattern({6 / 1.3, 4 / 1.3});
    painter.strokePath(path, pen);
    look::Rule::paint(painter, QRectF(0, height() - 1, width(), 1), false, Theme::rule());
}

}  // namespace pathwright::app::roadbook
