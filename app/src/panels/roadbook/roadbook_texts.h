// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QString>
#include <optional>
#include <string>

#include "state/app_records.h"

namespace pathwright::app {
class AppModel;
}

namespace pathwright::app::roadbook {

/// The state the connection picture shows, in this order.
enum class Mood { off, live, busy, locked, trouble };

/// The picture's mood: busy while a device action runs, else by the connection.
Mood mood(const Connection& connection, const std::optional<std::string>& working);
/// How far the plug is in: 0 while searching or unplugged, 1 in every other state.
double plugged(const Connection& connection);
/// The picture's label for the screen reader.
QString moodLabel(Mood mood, bool watch);

/// The QUIT button's name of the holding program: "Garmin " and " Service" taken out, capitals.
QString quitShortName(const std::string& app);

/// What the connection line shows on its left.
struct LineHead {
    QColor dot;           ///< transparent while only the ring shows
    bool hollow = false;  ///< searching and unplugged: an ink ring, no fill
    QString title;
};
/// The dot and title for the state; the working text in capitals and "…" while work runs.
LineHead lineHead(const Connection& connection, const std::optional<std::string>& working);
/// The free-space note of a ready unit: the bytes, " free", and " on the card" when the
/// storage routes go to is not the primary one.
QString freeSpaceNote(const AppModel& model);
/// The green of a ready or reading unit.
QColor readyGreen();

/// The tab counts as shown on their badges; none hides the badge.
std::optional<QString> tabCount(const AppModel& model, Tab tab);
/// "TO SEND", "PLAN", "ON THE GPS", "HISTORY".
QString tabTitle(Tab tab);

/// The unit words of the file-mode help: "USB 091e:%04x", or the maker ID alone.
QString fileModeUnit(std::optional<int> productID);
/// The help's first paragraph, with the unit in it.
QString fileModeFirstParagraph(std::optional<int> productID);

/// The wordmark's three runs: the first and last ink, the middle signal.
struct Wordmark {
    QString first, middle, last, domainSuffix;
};
Wordmark wordmark();
/// The product site's host in capitals, for the version line.
QString siteDomain();

}  // namespace pathwright::app::roadbook
