// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "device/device_error.h"
#include "service/topic_log.h"

namespace pathwright::kit {

/// The system's side of ejecting a unit's drives (UDisks2 in the program, a fake in tests).
class VolumeEjector {
  public:
    /// Why the system refused; `busy` when a program still uses the volume.
    struct Refusal {
        std::string name;
        std::string message;
        bool busy = false;
    };

    virtual ~VolumeEjector() = default;
    /// Whether something is still mounted at the path.
    virtual bool isMounted(const std::filesystem::path& volume) = 0;
    /// The drive the mounted volume lives on, to power off once its volumes are unmounted.
    virtual std::optional<std::string> driveOf(const std::filesystem::path& volume) = 0;
    virtual std::optional<Refusal> unmount(const std::filesystem::path& volume) = 0;
    virtual std::optional<Refusal> powerOff(const std::string& drive) = 0;
};

/// Unmounts the volumes from the last to the first (so a unit's cards before the unit), skipping
/// those no longer mounted, then powers their drives off; empties the log memory on success.
Result<void> ejectVolumes(VolumeEjector& ejector, const std::vector<std::filesystem::path>& volumes,
                          TopicLog& log);

/// UDisks2 over the system bus; mounts are read from the environment's mountinfo.
std::unique_ptr<VolumeEjector> udisksEjector();

}  // namespace pathwright::kit
