// SPDX-License-Identifier: GPL-3.0-or-later
#include "device/device_identity.h"

#include <algorithm>
#include <cstdio>
#include <limits>

#include "device/byte_count.h"

namespace pathwright::kit {

namespace {

// Turns the gathered facts about a unit into its display name and its log lines. logLines() builds
// the lines in a fixed order, starting with the name from displayName() and writing storage sizes
// through bytes(). Missing facts still leave a trace, as "?", "none" or a sentence of their own,
// so a log shows what the unit did not report.
std::string quotedOrNone(const std::optional<std::string>& value) {
    return value ? "\"" + *value + "\"" : std::string("none");
}

std::string layoutWords(const std::optional<DeviceLayout>& layout) {
    if (!layout) return "no GPX folder found";
    switch (*layout) {
        case DeviceLayout::automotive:
            return "GPX and Map at the top (car GPS)";
        case DeviceLayout::handheld:
            return "everything under Garmin (handheld GPS)";
        case DeviceLayout::watch:
            return "Garmin/NewFiles, Courses and Activity (a watch)";
    }
    return "no GPX folder found";
}

}  // namespace

std::string DeviceIdentity::bytes(std::uint64_t count) {
    constexpr auto largest = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    // Counts above 9223372036854775807 are lowered to it before formatting, so the largest text is
    // "9.22 EB".
    return formatByteCount(std::min(count, largest));
}

std::string DeviceIdentity::displayName() const {
    if (garmin && garmin->description) {
        const std::string& description = *garmin->description;
        // Avoids a doubled "Garmin Garmin"; the comparison is case-sensitive.
        if (description.starts_with("Garmin")) return description;
        return "Garmin " + description;
    }
    if (mtpModel) return *mtpModel;
    return "Garmin GPS";
}

std::vector<std::string> DeviceIdentity::logLines() const {
    std::vector<std::string> lines;

    std::string model = "GPS model: " + displayName();
    if (garmin) {
        const auto shown = garmin->softwareText();
        model += "; part number " + garmin->partNumber.value_or("?");
        model += ", software " + shown.value_or("?");
        // The stored version is added in brackets only when the text shown differs from it or is
        // missing, so the same version is not printed twice.
        if (garmin->softwareVersion && (!shown || *shown != *garmin->softwareVersion))
            model += " (" + *garmin->softwareVersion + ")";
        model += ", unit ID " + garmin->unitID.value_or("?");
    }
    model += " (from " + garminSource + ")";
    lines.push_back(std::move(model));

    // The sentence about a mounted drive replaces the whole MTP line, so USB ids are logged only
    // without one.
    if (drive) {
        lines.push_back(*drive);
    } else {
        // Two 16-bit ids take at most four hex digits each, so the text needs 14 bytes with its
        // end mark.
        char usb[32];
        std::snprintf(usb, sizeof usb, "USB %04x:%04x", unsigned{vendorID}, unsigned{productID});
        lines.push_back("GPS over MTP: " + std::string(usb) + ", manufacturer " +
                        quotedOrNone(manufacturer) + ", model " + quotedOrNone(mtpModel) +
                        ", serial " + quotedOrNone(serial) + ", device version " +
                        quotedOrNone(deviceVersion) + ", friendly name " +
                        quotedOrNone(friendlyName));
    }

    lines.push_back("GPS layout: " + layoutWords(layout));

    if (storages.empty()) lines.emplace_back("GPS storage: none reported");
    for (const Storage& storage : storages)
        lines.push_back("GPS storage \"" + storage.name + "\": " + bytes(storage.freeBytes) +
                        " free of " + bytes(storage.totalBytes) + "; " + storage.folders);

    lines.insert(lines.end(), notes.begin(), notes.end());
    return lines;
}

}  // namespace pathwright::kit
