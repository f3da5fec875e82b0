// SPDX-License-Identifier: GPL-3.0-or-later
#include "img/build_error.h"

#include <fmt/format.h>

namespace pathwright::core::img_check {

// Turns a failure to read or pack a map bundle into two texts, a fixed word for records and a
// sentence for the user. Both methods choose by kind, which also decides which of the other fields
// count, and both hand an imageCheck over to the image error it carries.
std::string_view BuildError::failureKind() const {
    switch (kind) {
        case Case::notABundle:
            return "notABundle";
        case Case::noTiles:
            return "noTiles";
        case Case::tooBig:
            return "tooBig";
        case Case::over4GB:
            return "over4GB";
        case Case::badNumber:
            return "badNumber";
        case Case::cannotWrite:
            return "cannotWrite";
        case Case::imageCheck:
            return image.failureKind();
        case Case::infoXml:
        case Case::io:
            break;
    }
    // Reached by infoXml and io, which share this word, so only text() tells them apart.
    return "other";
}

std::string BuildError::text() const {
    switch (kind) {
        case Case::notABundle:
            return name +
                   " is not a Garmin map bundle: no Info.xml describing a map product was "
                   "found inside it.";
        case Case::noTiles:
            return "The map bundle has no map tiles in it.";
        case Case::tooBig:
            return "The map is too big for one Garmin container (more than 64 K blocks of 1 MB).";
        case Case::over4GB:
            // Counted in decimal gigabytes: 4,500,000,000 bytes read as 4.5 GB.
            return fmt::format(
                "The map would make a {:.1f} GB file, and a Garmin map file must stay under 4 GB. "
                "Choose a smaller area of the map.",
                static_cast<double>(bytes) / 1e9);
        case Case::badNumber:
            // Here name is the label of the number: "family ID" with 70000 reads "The map bundle's
            // family ID is 70000".
            return fmt::format(
                "The map bundle's {} is {}, which a Garmin container cannot hold (0 to 65535). It "
                "cannot be packed.",
                name, value);
        case Case::cannotWrite:
            return "Could not create " + name + ".";
        case Case::imageCheck:
            return image.text();
        case Case::infoXml:
            return "Info.xml could not be read: " + message;
        case Case::io:
            break;
    }
    // An io failure has no sentence of its own, so the user reads message as it was stored; an
    // empty one gives empty text.
    return message;
}

}  // namespace pathwright::core::img_check
