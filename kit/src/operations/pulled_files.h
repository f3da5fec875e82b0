// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "device/device_error.h"
#include "operations/leftovers.h"

namespace pathwright::kit {

/// The name for a message: bytes that are no UTF-8 repaired, control characters written as
/// \0, \n, \xHH (and U+0080 to U+009F as \u0080 ...).
std::string shownName(std::string_view name);

/// Gives the files pulled into one folder their names there. A name already given in this run
/// (in any letter case, as a card's file system would see it) gets the storage's name in
/// brackets, so a second storage's file never overwrites the first's.
class PullNames {
  public:
    /// Nothing for a name that is not one plain path component (DeviceRules::isPlainName) or
    /// is longer than a file name may be, so a pulled file can never land outside the folder.
    /// Names made longer here are cut to fit. A watch's courses come as GPX, so with
    /// gpxContent a name without ".gpx" gets it in place of its own extension.
    std::optional<std::string> next(const std::string& unitName, const std::string& storageName,
                                    bool gpxContent = true);

  private:
    bool take(const std::string& name);
    std::set<std::string> taken_;
};

/// A pulled file on its way into the folder: written beside its destination and renamed over it
/// once whole, so a failed copy never takes the place of a file already there. Its name is our
/// short temporary form whatever the destination's, and it is held while it lives, so another
/// run removes it (removeStalePulls) only once this one is gone. Removed unless put in place.
class PulledFile {
  public:
    /// The file beside `destination`; "Could not write {destination}: {reason}." otherwise.
    static Result<PulledFile> beside(const std::filesystem::path& destination);

    PulledFile(PulledFile&& other) noexcept
        : destination_(std::move(other.destination_)),
          held_(std::move(other.held_)),
          placed_(std::exchange(other.placed_, true)) {}
    PulledFile& operator=(PulledFile&& other) = delete;
    PulledFile(const PulledFile&) = delete;
    PulledFile& operator=(const PulledFile&) = delete;
    ~PulledFile();

    /// Where to write it (a download of the unit, for one).
    const std::filesystem::path& path() const { return held_.path(); }
    /// Writes the bytes, then puts them in place.
    Result<void> write(std::span<const std::uint8_t> bytes);
    /// Puts what was written at path() in place, readable by all (0644).
    Result<void> putInPlace();

  private:
    PulledFile(std::filesystem::path destination, HeldPath held)
        : destination_(std::move(destination)), held_(std::move(held)) {}
    DeviceError failure(const std::string& reason) const;

    std::filesystem::path destination_;
    HeldPath held_;
    bool placed_ = false;
};

/// Removes the unfinished copies a killed pull left in the folder.
void removeStalePulls(const std::filesystem::path& folder);

}  // namespace pathwright::kit
