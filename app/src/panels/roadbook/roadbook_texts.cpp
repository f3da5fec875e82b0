// SPDX-License-Identifier: GPL-3.0-or-later
#include "panels/roadbook/roadbook_texts.h"

#include <QUrl>

#include "device/byte_count.h"
#include "log/build_info.h"
#include "look/theme.h"
#include "panels/shared/view_slots.h"
#include "state/app_model.h"
#include "state/history/history_keeper.h"
#include "state/planner/planner.h"
#include "state/send_list.h"

namespace pathwright::app::roadbook {

using look::Theme;

// Turns the connection, the model and the build info into the words, colours and numbers the
// roadbook panel shows. The functions keep no state and change nothing, so callers ask again
// whenever the model reports a change. mood(), plugged() and lineHead() each read the same
// connection state on their own, so a new state has to be considered in all three. Running work
// overrides the mood entirely but replaces only the title in lineHead().
Mood mood(const Connection& connection, const std::optional<std::string>& working) {
    if (working) return Mood::busy;
    return std::visit(
        [](const auto& state) {
            using S = std::decay_t<decltype(state)>;
            // The visitor is compiled once per state type, and each copy keeps just the branches
            // that match its type. A state named in no branch falls through to off, as Searching,
            // Unplugged and Ejected do.
            if constexpr (std::is_same_v<S, Connection::InUse>) return Mood::locked;
            if constexpr (std::is_same_v<S, Connection::Ready>) return Mood::live;
            if constexpr (std::is_same_v<S, Connection::Failed> ||
                          std::is_same_v<S, Connection::Unidentified>)
                return Mood::trouble;
            if constexpr (std::is_same_v<S, Connection::Reading>) return Mood::busy;
            return Mood::off;
        },
        connection.state);
}

// An ejected unit counts as plugged in here although mood() gives off for it: the picture gets the
// plug in place together with the mood of no connection.
double plugged(const Connection& connection) {
    return connection.is<Connection::Searching>() || connection.is<Connection::Unplugged>() ? 0 : 1;
}

// The watch flag changes the wording for a live connection alone. Trouble leaves the switch and
// takes the last return.
QString moodLabel(Mood mood, bool watch) {
    switch (mood) {
        case Mood::off:
            return QStringLiteral("GPS not connected");
        case Mood::live:
            return watch ? QStringLiteral("Watch connected") : QStringLiteral("GPS connected");
        case Mood::busy:
            return QStringLiteral("Talking to the GPS");
        case Mood::locked:
            return QStringLiteral("GPS in use by another app");
        case Mood::trouble:
            break;
    }
    return QStringLiteral("GPS connected but not responding");
}

// Both removals match case and take out every occurrence, each with its adjoining space so that no
// gap is left. "Garmin Foo Service" becomes "FOO"; a name with neither part is just put in
// capitals.
QString quitShortName(const std::string& app) {
    QString name = QString::fromStdString(app);
    name.remove(QStringLiteral("Garmin "), Qt::CaseSensitive);
    name.remove(QStringLiteral(" Service"), Qt::CaseSensitive);
    return name.toUpper();
}

QColor readyGreen() { return QColor::fromRgbF(0.24f, 0.52f, 0.27f); }

// Chooses dot, ring and title by the state, then lets running work replace the title. The dot
// stays that of the connection, so a ready unit with work "copying" shows the green dot beside
// "COPYING…".
LineHead lineHead(const Connection& connection, const std::optional<std::string>& working) {
    LineHead head = std::visit(
        [](const auto& state) -> LineHead {
            using S = std::decay_t<decltype(state)>;
            // Goes with hollow set to true in the two states without a unit, where the ring is all
            // that shows.
            const QColor clear(Qt::transparent);
            if constexpr (std::is_same_v<S, Connection::InUse>)
                return {Theme::amber(), false,
                        QStringLiteral("LOCKED BY ") + QString::fromStdString(state.app).toUpper()};
            if constexpr (std::is_same_v<S, Connection::Ready>)
                return {
                    readyGreen(), false,
                    QString::fromStdString(state.model).toUpper() + QStringLiteral(" CONNECTED")};
            if constexpr (std::is_same_v<S, Connection::Failed>)
                return {Theme::signal(), false, QStringLiteral("GPS NOT RESPONDING")};
            if constexpr (std::is_same_v<S, Connection::Ejected>)
                return {Theme::inkSoft(), false,
                        QString::fromStdString(state.model).toUpper() + QStringLiteral(" EJECTED")};
            if constexpr (std::is_same_v<S, Connection::Unidentified>)
                return {Theme::amber(), false, QStringLiteral("GARMIN NOT IDENTIFIED")};
            if constexpr (std::is_same_v<S, Connection::Searching>)
                return {clear, true, QStringLiteral("LOOKING FOR THE GPS\u2026")};
            if constexpr (std::is_same_v<S, Connection::Unplugged>)
                return {clear, true, QStringLiteral("GPS NOT CONNECTED")};
            // Reading has no branch of its own and ends here, as would any state not named above.
            return {readyGreen(), false, QStringLiteral("READING THE GPS\u2026")};
        },
        connection.state);
    if (working) head.title = QString::fromStdString(*working).toUpper() + QStringLiteral("\u2026");
    return head;
}

// Empty unless the unit is ready, as the byte count belongs to that state. With no destination
// storage known the note ends at "free" and makes no claim about the card.
QString freeSpaceNote(const AppModel& model) {
    const auto* ready = model.connection().as<Connection::Ready>();
    if (!ready) return {};
    QString note =
        QString::fromStdString(kit::formatByteCount(ready->freeBytes)) + QStringLiteral(" free");
    if (const auto* storage = model.sendList().destinationStorage(); storage && !storage->primary)
        note += QStringLiteral(" on the card");
    return note;
}

// Each tab has its own test for whether a number makes sense at all, separate from the number
// itself. A result of none and a result of "0" therefore mean different things.
std::optional<QString> tabCount(const AppModel& model, Tab tab) {
    switch (tab) {
        case Tab::toSend:
            // The test looks at the stages and the number counts the routes to send, so a list
            // with stages but no route to send shows 0 instead of losing its badge.
            if (model.sendList().stages().empty()) return std::nullopt;
            return QString::number(model.sendList().routesToSend());
        case Tab::plan:
            if (const kit::Trip* trip = model.planner().openTrip())
                return QString::number(trip->days().size());
            return std::nullopt;
        case Tab::onGPS:
            // The GPS lists are counted only while the unit is ready. The badge is the sum of all
            // four: 3 planner routes, 12 logs, 1 item and 2 maps give 18, and an empty unit gives
            // 0.
            if (!model.connection().is<Connection::Ready>()) return std::nullopt;
            return QString::number(model.plannerRoutes().size() + model.logs().size() +
                                   model.items().size() + model.maps().size());
        case Tab::history:
            if (model.historyKeeper().state().history.empty()) return std::nullopt;
            return QString::number(model.historyKeeper().state().history.size());
    }
    return std::nullopt;
}

QString tabTitle(Tab tab) {
    switch (tab) {
        case Tab::toSend:
            return QStringLiteral("TO SEND");
        case Tab::plan:
            return QStringLiteral("PLAN");
        case Tab::onGPS:
            return QStringLiteral("ON THE GPS");
        case Tab::history:
            break;
    }
    return QStringLiteral("HISTORY");
}

QString fileModeUnit(std::optional<int> productID) {
    if (!productID) return QStringLiteral("USB, Garmin's maker ID 091e");
    // The product ID is written in hexadecimal, filled with zeros to four digits: 78 is 4e and
    // gives "USB 091e:004e".
    return QStringLiteral("USB 091e:%1").arg(*productID, 4, 16, QLatin1Char('0'));
}

QString fileModeFirstParagraph(std::optional<int> productID) {
    return QStringLiteral("A Garmin is plugged in (") + fileModeUnit(productID) +
           QStringLiteral("), but it is not offering its files, so Pathwright cannot open it.");
}

Wordmark wordmark() {
    const QString host = QUrl(QString::fromStdString(kit::BuildInfo::website())).host();
    const QString suffix = host.contains(QLatin1Char('.'))
                               ? QLatin1Char('.') + host.section(QLatin1Char('.'), -1).toUpper()
                               : QString();
    return {QStringLiteral("PATH"), QStringLiteral("W"), QStringLiteral("RIGHT"), suffix};
}

QString siteDomain() {
    // QUrl finds a host only in an address with a scheme or a leading "//"; a bare "example.org"
    // is read as a path and would give an empty text here.
    return QUrl(QString::fromStdString(kit::BuildInfo::website())).host().toUpper();
}

}  // namespace pathwright::app::roadbook
