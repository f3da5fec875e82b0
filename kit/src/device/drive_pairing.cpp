// SPDX-License-Identifier: GPL-3.0-or-later
#include "device/drive_pairing.h"

#include <QString>
#include <cstdio>

namespace pathwright::kit {

namespace {

// Groups mounted volumes into units with their memory cards, chooses the unit to work with and
// words the outcome for the log. pair() goes over the volumes twice: those whose XML named
// something become units or join one, then the rest are attached by USB device or left alone with
// a reason. Units on a Garmin USB device are then ranked ahead of the others and the front one is
// chosen. Result::lines() turns that outcome into text through DriveVolume::summary().
std::string upperCased(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()))
        .toUpper()
        .toStdString();
}

// The whole name must match, in any case, where isCandidate() accepts a prefix: "Garmin" passes
// here, "GARMIN SD" does not.
bool namedGarmin(const DriveVolume& volume) { return upperCased(volume.name) == "GARMIN"; }

std::string pathText(const std::filesystem::path& url) {
    // Trailing slashes go, but the size check keeps a lone "/" from becoming empty.
    std::string text = url.string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

}  // namespace

std::string DriveVolume::summary() const {
    std::vector<std::string> parts;
    if (info && info->description) parts.push_back(*info->description);
    if (info && info->unitID) parts.push_back("unit ID " + *info->unitID);
    if (hasDeviceXML && !info) parts.emplace_back("a GarminDevice.xml with no model in it");
    if (format) parts.push_back(*format);
    if (!usbDevice) {
        parts.emplace_back("not on a Garmin USB device");
    } else {
        std::string usb = "on Garmin USB";
        if (usbProductID) {
            char id[16];
            std::snprintf(id, sizeof id, " 091e:%04x", unsigned{*usbProductID});
            usb += id;
        }
        if (usbProductName) usb += " \"" + *usbProductName + "\"";
        parts.push_back(std::move(usb));
    }
    if (readOnly) parts.emplace_back("read-only");

    std::string text = pathText(url) + " (";
    for (std::size_t i = 0; i < parts.size(); ++i) text += (i ? ", " : "") + parts[i];
    return text + ")";
}

namespace DrivePairing {

std::vector<DriveVolume> Unit::volumes() const {
    std::vector<DriveVolume> all{unit};
    all.insert(all.end(), cards.begin(), cards.end());
    return all;
}

std::vector<std::string> Result::lines() const {
    std::vector<std::string> lines;
    if (chosen) {
        lines.push_back("Garmin mounted as a USB drive: " + chosen->unit.summary());
        for (const DriveVolume& card : chosen->cards)
            lines.push_back("its memory card: " + card.summary());
    }
    for (const Unit& other : others)
        lines.push_back("another Garmin mounted as a USB drive, left alone: " +
                        other.unit.summary());
    for (const std::string& entry : leftAlone) lines.push_back("left alone: " + entry);
    return lines;
}

Result pair(const std::vector<DriveVolume>& volumes) {
    std::vector<Unit> units;

    for (const DriveVolume& volume : volumes) {
        if (!volume.isUnit()) continue;
        Unit* match = nullptr;
        // Without a unit ID nothing can be matched, so the volume starts its own unit. With one,
        // the USB device must agree too; two volumes that both lack a device count as agreeing.
        if (const auto& id = volume.info->unitID) {
            for (Unit& unit : units) {
                const auto& other = unit.unit;
                if (other.info->unitID == id && other.usbDevice == volume.usbDevice) {
                    match = &unit;
                    break;
                }
            }
        }
        if (!match) {
            units.push_back(Unit{volume, {}});
        } else if (namedGarmin(volume) && !namedGarmin(match->unit)) {
            // The volume named GARMIN takes over as the unit and the earlier one becomes its first
            // card: "CARD" then "GARMIN" with one ID gives GARMIN with the card CARD.
            match->cards.insert(match->cards.begin(), match->unit);
            match->unit = volume;
        } else {
            match->cards.push_back(volume);
        }
    }

    Result result;
    for (const DriveVolume& volume : volumes) {
        if (volume.isUnit()) continue;
        // This pass adds no units, so the pointer into the vector stays valid.
        Unit* only = nullptr;
        int matches = 0;
        if (volume.usbDevice) {
            for (Unit& unit : units) {
                if (unit.unit.usbDevice == volume.usbDevice) {
                    only = &unit;
                    ++matches;
                }
            }
        }
        // Tested before the USB match, so such a volume is never taken for a card, even beside a
        // unit on its device.
        if (volume.hasDeviceXML) {
            // With two units on one USB device the card's owner is undecided, so only a single
            // match pairs it.
            result.leftAlone.push_back(volume.summary() + ": its GarminDevice.xml names no model");
        } else if (matches == 1) {
            only->cards.push_back(volume);
        } else {
            result.leftAlone.push_back(
                volume.summary() +
                ": no GarminDevice.xml, and not on the USB device of a Garmin that has one");
        }
    }

    // Two loops rather than a sort keep the finder's order within each group: A off USB, then B
    // and C on it, ranks B, C, A.
    std::vector<Unit> ranked;
    for (const Unit& unit : units)
        if (unit.unit.usbDevice) ranked.push_back(unit);
    for (const Unit& unit : units)
        if (!unit.unit.usbDevice) ranked.push_back(unit);
    if (!ranked.empty()) {
        result.chosen = ranked.front();
        result.others.assign(ranked.begin() + 1, ranked.end());
    }
    return result;
}

bool isCandidate(std::string_view name, bool onGarminUSB) {
    return onGarminUSB || upperCased(name).starts_with("GARMIN");
}

}  // namespace DrivePairing

}  // namespace pathwright::kit
