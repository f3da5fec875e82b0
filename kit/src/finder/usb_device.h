// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace pathwright::kit {

/// Garmin's USB vendor ID.
inline constexpr std::uint16_t garminVendorID = 0x091E;

/// A USB device as sysfs describes it (a folder holding idVendor, idProduct, product, serial,
/// busnum and devnum).
struct UsbDevice {
    std::filesystem::path sysPath;
    std::optional<std::uint16_t> vendorID;
    std::optional<std::uint16_t> productID;
    std::optional<std::string> productName;
    std::optional<std::string> serial;
    std::optional<std::uint32_t> busNumber;
    std::optional<std::uint32_t> deviceNumber;

    /// Tells one attachment from another: bus and device number (a device plugged in again gets a
    /// new device number), or a hash of the sysfs path when those cannot be read.
    std::uint64_t attachmentID() const;
    /// "/dev/bus/usb/BBB/DDD", the node libusb opens; nothing without bus and device number.
    std::optional<std::string> nodePath() const;
    bool isGarmin() const { return vendorID == garminVendorID; }
};

namespace usb_device {

/// Reads the device at a sysfs folder; nothing when the folder has no idVendor.
std::optional<UsbDevice> read(const std::filesystem::path& folder);

/// The first USB device above a block device: /sys/dev/block/MAJ:MIN resolved, then up through
/// its parents (at most 40 folders) to the first that has an idVendor, whatever its vendor.
std::optional<UsbDevice> aboveBlockDevice(const std::filesystem::path& sysfs, unsigned major,
                                          unsigned minor);

/// The kernel's name of the block device (e.g. "sdb1"): the last part of /sys/dev/block/MAJ:MIN.
std::optional<std::string> blockDeviceName(const std::filesystem::path& sysfs, unsigned major,
                                           unsigned minor);

}  // namespace usb_device
}  // namespace pathwright::kit
