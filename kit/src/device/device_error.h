// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace pathwright::kit {

/// The one error of the GPS connection; its description is the sentence the user sees.
class DeviceError {
  public:
    /// The cases, in their fixed order.
    enum class Kind { inUse, protectedName, failed, notConnected, noGPXFolder, changed };

    /// Another program holds the unit's USB device.
    static DeviceError inUse(std::string program);
    /// A name the GPS keeps for itself would be written, or such a file replaced or deleted.
    static DeviceError protectedName(std::string fileName);
    /// Any other failure, carrying its whole sentence.
    static DeviceError failed(std::string sentence);
    /// No unit was found, over MTP or as a drive.
    static DeviceError notConnected();
    /// None of the unit's storages has a GPX folder.
    static DeviceError noGPXFolder();
    /// A file is no longer on the unit as it was read.
    static DeviceError changed();

    /// "That storage is not on the GPS any more. ..." (an unknown storage id).
    static DeviceError storageGone();
    /// "There is no GPX folder" + storage suffix + ".".
    static DeviceError noGPXFolderOn(std::string_view storageSuffix);
    /// "There is no Map folder" + storage suffix + ".".
    static DeviceError noMapFolderOn(std::string_view storageSuffix);
    /// Making a map folder on a watch is refused with this.
    static DeviceError watchTakesNoMaps();
    /// Not enough room for a file; storageName is given only when the unit has several storages.
    static DeviceError notEnoughRoom(std::string_view fileName, std::uint64_t bytes,
                                     std::uint64_t availableBytes,
                                     std::optional<std::string_view> storageName);

    /// The unit went away part way through: "The GPS was unplugged " + what happened on it +
    /// ". Nothing on this computer was lost; " + what doing it again does + ".".
    static DeviceError unplugged(std::string_view onTheGPS, std::string_view again);
    /// unplugged() for a delete of `total` files cut short after `done`.
    static DeviceError unpluggedDeleting(std::size_t done, std::size_t total);
    /// "N of the M files were <done>", or "the file was not <done>" for one.
    static std::string howFar(std::size_t done, std::size_t total, std::string_view doneWord);

    /// Which case this is.
    Kind kind() const noexcept { return kind_; }
    /// The program name (inUse), file name (protectedName) or sentence (failed); empty otherwise.
    const std::string& payload() const noexcept { return payload_; }
    /// Made by unplugged().
    bool isUnplugged() const noexcept;
    /// The sentence the user sees.
    std::string errorDescription() const;

    friend bool operator==(const DeviceError&, const DeviceError&) = default;

  private:
    DeviceError(Kind kind, std::string payload) : kind_(kind), payload_(std::move(payload)) {}

    Kind kind_;
    std::string payload_;
};

/// The one Result, failing with the GPS connection's error unless another is named.
template <class T, class E = DeviceError>
using Result = base::Result<T, E>;

/// " on the " + the storage's name when the unit has more than one storage, nothing otherwise.
std::string storageSuffix(std::string_view storageName, std::size_t storageCount);

/// Free bytes plus the sizes a write replaces, never wrapping past the largest count.
std::uint64_t addBytes(std::uint64_t a, std::uint64_t b) noexcept;

}  // namespace pathwright::kit
