// SPDX-License-Identifier: GPL-3.0-or-later
#include "service/unit_opener.h"

#include <fmt/format.h>
#include <libmtp.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>

#include "drive/drive_session.h"
#include "finder/drive_finder.h"
#include "log/device_log_app.h"
#include "mtp/mtp_calls.h"
#include "mtp/mtp_session.h"
#include "support/text.h"

namespace pathwright::kit {
namespace {

// Chooses how to reach the unit and runs the caller's body on an open session. The USB probe comes
// first: with no Garmin on USB only mounted drives are tried, and a device held by another program
// ends the attempt. Otherwise libmtp is asked, and a mounted drive is the fallback when it lists
// no device or no Garmin. Both routes arm a check for the unit leaving USB when its attachment is
// known, and pass the outcome through noteNoGPXFolder. Outside steps go through steps_, whose
// functions and MTP pointer must be set before withSession is called.
constexpr std::uint16_t garminVendor = 0x091E;

// Frees libmtp's list on every path after detection; the open device goes before it.
struct RawList {
    LIBMTP_raw_device_t* devices = nullptr;
    ~RawList() { std::free(devices); }
};

// Releases the device at the end of the scope, also when the body throws. The release is
// unconditional, so create this only once the open has returned a non-null device.
struct OpenDevice {
    MtpCalls& calls;
    LIBMTP_mtpdevice_t* device;
    ~OpenDevice() { calls.releaseDevice(device); }
};

}  // namespace

// The opener does not own the MtpCalls behind the pointer, so that object has to outlive it. The
// process id is read once, here, and lets withSession recognise its own hold on the device.
SystemUnitOpener::Steps SystemUnitOpener::Steps::system() {
    Steps steps;
    steps.probe = [] { return UsbOwner::probe(); };
    steps.rivals = [] { return UsbOwner::rivalsRunning(); };
    steps.scanDrives = [] { return DriveFinder::scan(); };
    steps.mtp = &mtpCalls();
    steps.ownPID = static_cast<std::int32_t>(::getpid());
    steps.sessionLog = appDeviceLog();
    return steps;
}

// The result passes through unchanged, so the caller still gets the error; only the log line is
// added.
Result<void> noteNoGPXFolder(Result<void> result, TopicLog& log) {
    if (!result && result.error().kind() == DeviceError::Kind::noGPXFolder)
        log.logOnChange("GPS: no GPX folder on any storage (looked for GPX and Garmin/GPX)",
                        "session", true);
    return result;
}

Result<void> SystemUnitOpener::withSession(const Body& body, TopicLog& log) {
    const UsbProbe probe = steps_.probe();
    if (!probe.present) {
        // The probe passed on says no Garmin is present, so findDrive does not report a mismatch
        // between drive and USB device.
        if (const auto unit = findDrive(steps_.scanDrives(), probe, log))
            return runOnDrive(body, *unit, log);
        return DeviceError::notConnected();
    }
    // An owner without a known process id counts as another program. With own id 4200, an owner
    // 4200 lets the operation go on, while 4300 or an unknown id ends it as in use.
    if (probe.ownerName && (!probe.ownerPID || *probe.ownerPID != steps_.ownPID))
        return DeviceError::inUse(*probe.ownerName);
    return runMtp(body, probe, log);
}

Result<void> SystemUnitOpener::runMtp(const Body& body, const UsbProbe& probe, TopicLog& log) {
    MtpCalls& calls = *steps_.mtp;
    // Initialising waits for the first MTP attempt, so operations that end at the owner check or
    // go straight to a drive do not touch libmtp.
    if (!initialised_) {
        calls.init();
        initialised_ = true;
    }
    RawList list;
    int count = 0;
    const int result = calls.detectRawDevices(&list.devices, &count);
    const std::string product = probe.productName.value_or("unnamed");
    if (result == LIBMTP_ERROR_NO_DEVICE_ATTACHED) {
        // One scan serves both the fallback and the log line below, so the two cannot disagree
        // about what was mounted.
        const DrivePairing::Result scan = steps_.scanDrives();
        if (const auto unit = findDrive(scan, probe, log)) {
            log.logOnChange("libmtp found no MTP device; the Garmin on USB (" + product +
                                ") is mounted as a USB drive",
                            "detect");
            return runOnDrive(body, *unit, log);
        }
        log.logOnChange("libmtp found no MTP device although a Garmin is on USB (" + product +
                            "). " + mountedGarmins(scan),
                        "detect", true);
        return DeviceError::notConnected();
    }
    // A zero result with no list or no entries is treated as a failure too, and then logs as
    // "error 0".
    if (result != 0 || list.devices == nullptr || count < 1) {
        log.logOnChange("libmtp could not list USB devices: LIBMTP_Detect_Raw_Devices returned " +
                            nameOf(result),
                        "detect", true);
        return DeviceError::failed(
            "The GPS did not answer over USB. Unplug it, plug it back in, and try again.");
    }
    std::vector<int> garmins;
    for (int i = 0; i < count; ++i)
        if (list.devices[i].device_entry.vendor_id == garminVendor) garmins.push_back(i);
    // Three devices with one Garmin leave 2 others, giving "; 2 other MTP devices (not a Garmin)
    // left alone"; with two devices it reads "1 other MTP device".
    const int others = count - static_cast<int>(garmins.size());
    const std::string suffix =
        others == 0 ? ""
                    : fmt::format("; {} other MTP device{} (not a Garmin) left alone", others,
                                  others == 1 ? "" : "s");
    if (garmins.empty()) {
        if (const auto unit = findDrive(steps_.scanDrives(), probe, log)) {
            log.logOnChange("libmtp sees no Garmin among the MTP devices" + suffix +
                                "; the Garmin on USB is mounted as a USB drive",
                            "detect");
            return runOnDrive(body, *unit, log);
        }
        log.logOnChange("libmtp sees no Garmin among the MTP devices" + suffix, "detect", true);
        return DeviceError::notConnected();
    }
    // Libmtp's order decides which Garmin is used. The reference points into the list, so the list
    // must stay alive until the session is over.
    LIBMTP_raw_device_t& entry = list.devices[garmins.front()];
    const std::string several =
        garmins.size() >= 2 ? fmt::format("; {} Garmins connected, using the first", garmins.size())
                            : "";
    log.logOnChange("Garmin over MTP: " + describe(entry) + several + suffix, "detect");

    LIBMTP_mtpdevice_t* device = calls.openRawDeviceUncached(&entry);
    if (device == nullptr) {
        // The state is looked up again at the moment of failure, as the first probe dates from
        // before detection. The rivals serve both the log line and the advice on which programs to
        // quit.
        const auto rivals = steps_.rivals();
        log.logOnChange("LIBMTP_Open_Raw_Device_Uncached failed for " + describe(entry) + "; " +
                            steps_.probe().summary() + "; other programs: " + joined(rivals, ", "),
                        "open", true);
        if (!rivals.empty())
            return DeviceError::failed("The GPS is connected but would not open. Quit " +
                                       joined(rivals, ", ") + ", then try again.");
        return DeviceError::failed(
            "The GPS is connected but did not answer. Unplug it, wait until it shows its map, and "
            "plug it back in. "
            "If that does not help, switch the GPS off and on.");
    }
    const OpenDevice open{calls, device};
    // A successful open clears the topic, so the same failure is logged again if it returns later.
    log.forget("open");
    // The lambda gathers the early returns into one outcome and ends the session's life at its
    // closing brace. The session is thus gone before OpenDevice releases the device it works on.
    Result<void> outcome = [&]() -> Result<void> {
        auto session = MTPSession::open(calls, device, entry.device_entry.vendor_id,
                                        entry.device_entry.product_id, steps_.sessionLog);
        if (!session) return std::move(session).error();
        // Without an attachment id there is nothing to compare later, so the session runs
        // unwatched.
        if (probe.registryID) (**session).watchUsb(leftUsb(*probe.registryID));
        return body(**session);
    }();
    return noteNoGPXFolder(std::move(outcome), log);
}

// Captures a copy of the probe function instead of the opener, so the check does not depend on the
// opener's lifetime. For a session opened on attachment 7 it says false while the probe reports 7,
// and true for 9, for no id or for no device.
std::function<bool()> SystemUnitOpener::leftUsb(std::uint64_t attachment) const {
    return [probe = steps_.probe, attachment] {
        const UsbProbe now = probe();
        return !now.present || now.registryID != attachment;
    };
}

Result<void> SystemUnitOpener::runOnDrive(const Body& body, const DrivePairing::Unit& unit,
                                          TopicLog& log) {
    Result<void> outcome = [&]() -> Result<void> {
        auto session = DriveSession::open(unit.unit, unit.cards, steps_.sessionLog);
        if (!session) return std::move(session).error();
        // Only a drive matched to a USB device can be watched; one that findDrive accepted without
        // a match runs without the check.
        if (const auto device = unit.unit.usbDevice) (**session).watchUsb(leftUsb(*device));
        return body(**session);
    }();
    return noteNoGPXFolder(std::move(outcome), log);
}

std::optional<DrivePairing::Unit> SystemUnitOpener::findDrive(const DrivePairing::Result& scan,
                                                              const UsbProbe& probe,
                                                              TopicLog& log) {
    const auto lines = scan.lines();
    // An empty scan leaves the topic as it was, so the same drives turning up again afterwards are
    // not logged a second time.
    if (!lines.empty()) log.logOnChange(joined(lines, "\n"), "drives");
    if (!scan.chosen) return std::nullopt;
    // A drive with no matching USB device is used all the same; the line records the mismatch for
    // diagnosis.
    if (!scan.chosen->unit.usbDevice && probe.present)
        log.logOnChange("the Garmin drive " + scan.chosen->unit.url.string() +
                            " is not on the Garmin USB device (" + probe.summary() +
                            "); using it anyway",
                        "drive-usb");
    return scan.chosen;
}

// Vendor and product are null for a device libmtp does not know, hence the tests before they
// become strings. Ids are padded to four hex digits, so 0x91e prints as "091e".
std::string SystemUnitOpener::describe(const LIBMTP_raw_device_struct& entry) {
    std::vector<std::string> names;
    if (entry.device_entry.vendor) names.emplace_back(entry.device_entry.vendor);
    if (entry.device_entry.product) names.emplace_back(entry.device_entry.product);
    return fmt::format("{:04x}:{:04x} {} (bus {}, device {})", entry.device_entry.vendor_id,
                       entry.device_entry.product_id,
                       names.empty() ? "not in libmtp's list" : joined(names, " "),
                       entry.bus_location, static_cast<unsigned>(entry.devnum));
}

// The numbers are libmtp's error codes. Code 5, no device attached, has no case because runMtp
// handles it before asking for a name; here it would read "error 5".
std::string SystemUnitOpener::nameOf(int result) {
    switch (result) {
        case 1:
            return "a general error";
        case 2:
            return "a PTP-layer error";
        case 3:
            return "a USB-layer error";
        case 4:
            return "out of memory";
        case 6:
            return "storage full";
        case 7:
            return "a connection error";
        case 8:
            return "cancelled";
        default:
            return "error " + std::to_string(result);
    }
}

std::string SystemUnitOpener::mountedGarmins(const DrivePairing::Result& scan) {
    if (!scan.chosen) return "No Garmin is mounted as a drive either.";
    // The chosen unit goes first, so it leads the text, and the others follow in scan order.
    std::vector<DrivePairing::Unit> units{*scan.chosen};
    units.insert(units.end(), scan.others.begin(), scan.others.end());
    std::vector<std::string> parts;
    for (const auto& unit : units) {
        const auto& info = unit.unit.info;
        // A path ending in a slash has an empty file name, so "/media/GARMIN/" is cut to
        // "/media/GARMIN" to show "GARMIN".
        const std::filesystem::path url =
            unit.unit.url.has_filename() ? unit.unit.url : unit.unit.url.parent_path();
        parts.push_back(url.filename().string() + ": " +
                        (info && info->description ? *info->description : "unknown model") +
                        ", part " + (info && info->partNumber ? *info->partNumber : "?") +
                        ", software " +
                        (info ? info->softwareText().value_or("?") : std::string("?")));
    }
    return "Mounted as a USB drive: " + joined(parts, "; ") + ".";
}

}  // namespace pathwright::kit
