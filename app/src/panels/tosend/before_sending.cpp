// SPDX-License-Identifier: GPL-3.0-or-later
#include "panels/tosend/before_sending.h"

#include <fmt/format.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "look/theme.h"
#include "look/type.h"

namespace pathwright::app::tosend {

using look::Face;
using look::Theme;

namespace {

// Builds the panel of numbered steps that clears old trips off the unit before a send. The static
// functions turn the trip names and the kind of unit into plain strings, and the constructor lays
// those out once as a heading, three steps and a note. Nothing updates the texts later, so a
// change of trips needs a new panel. The labels belong to the panel as child widgets, while
// labels_ keeps pointers to them in reading order for texts().
QLabel* wrapping(const QString& text, const QFont& font, QColor colour, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    // Names come from the unit: never read as markup.
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    label->setWordWrap(true);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

}  // namespace

// Trips A, B, C and D give "A → Delete. Then the same for B, C and D."; two trips give "Then the
// same for B." An empty list gives an empty string, which also keeps front() off an empty vector.
QString BeforeSending::firstStep(const std::vector<std::string>& trips, bool handheld) {
    if (trips.empty()) return {};
    std::string step = "Unplug the GPS. On its screen: ";
    step += handheld ? "its list of saved routes" : "Apps → Route Planner";
    step += " → " + trips.front() + " → Delete.";
    if (trips.size() > 1) {
        step += " Then the same for ";
        if (trips.size() == 2) {
            step += trips[1];
        } else {
            // Starts at 1 because the first trip is already named, and stops before the last,
            // which follows "and". With four trips it visits 1 and 2, and only 2 gets a comma
            // before it.
            for (std::size_t i = 1; i + 1 < trips.size(); ++i) {
                if (i > 1) step += ", ";
                step += trips[i];
            }
            step += " and " + trips.back();
        }
        step += ".";
    }
    return QString::fromStdString(step);
}

// Only exactly one trip takes the singular, so zero reads as plural, as in secondStep().
QString BeforeSending::heading(std::size_t trips) {
    return trips == 1 ? QStringLiteral("BEFORE THIS FIX CAN GO")
                      : QStringLiteral("BEFORE THESE FIXES CAN GO");
}

QString BeforeSending::secondStep(std::size_t trips) {
    return QStringLiteral("Plug it in again. The button below wakes up once ") +
           (trips == 1 ? QStringLiteral("that trip is") : QStringLiteral("those trips are")) +
           QStringLiteral(" gone.");
}

BeforeSending::BeforeSending(std::vector<std::string> trips, bool handheld, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("beforeSending"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(7);
    auto* title = wrapping(heading(trips.size()), look::faceFont(Face::DinAlternate, 9.5, 1.6),
                           Theme::signal(), this);
    column->addWidget(title);
    labels_.push_back(title);
    const QString steps[] = {firstStep(trips, handheld), secondStep(trips.size()),
                             QStringLiteral("Send, then unplug once more so the GPS imports.")};
    for (int i = 0; i < 3; ++i) {
        // Only the first step can be done now, so it alone gets the heavier face and the stronger
        // colours.
        const bool now = i == 0;
        auto* row = new QHBoxLayout;
        row->setSpacing(9);
        auto* number = new QLabel(QString::fromStdString(fmt::format("{:02d}", i + 1)), this);
        number->setFont(look::faceFont(Face::DinCondensed, 17));
        // One width for all numbers lines up the left edges of the wrapped texts.
        number->setFixedWidth(22);
        number->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        QPalette palette = number->palette();
        palette.setColor(QPalette::WindowText, now ? Theme::signal() : Theme::inkFaint());
        number->setPalette(palette);
        auto* text = wrapping(steps[i], look::faceFont(now ? Face::DemiBold : Face::Regular, 11),
                              now ? Theme::ink() : Theme::inkSoft(), this);
        row->addWidget(number, 0, Qt::AlignTop);
        row->addWidget(text, 1);
        column->addLayout(row);
        // The "01" to "03" labels are left out of labels_, so texts() returns five entries:
        // heading, three steps and note.
        labels_.push_back(text);
    }
    auto* note = wrapping(QStringLiteral("Deleting a file in this app does not remove a trip; the "
                                         "GPS keeps trips in its own memory."),
                          look::faceFont(Face::Regular, 10.5), Theme::inkSoft(), this);
    note->setContentsMargins(0, 2, 0, 0);
    column->addWidget(note);
    labels_.push_back(note);
}

QStringList BeforeSending::texts() const {
    QStringList out;
    for (const auto* label : labels_) out << label->text();
    return out;
}

}  // namespace pathwright::app::tosend
