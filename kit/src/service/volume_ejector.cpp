// SPDX-License-Identifier: GPL-3.0-or-later
#include "service/volume_ejector.h"

#include <algorithm>

namespace pathwright::kit {

Result<void> ejectVolumes(VolumeEjector& ejector, const std::vector<std::filesystem::path>& volumes,
                          TopicLog& log) {
    std::vector<std::string> drives;
    for (auto volume = volumes.rbegin(); volume != volumes.rend(); ++volume) {
        if (!ejector.isMounted(*volume)) continue;
        const auto drive = ejector.driveOf(*volume);
        if (const auto refusal = ejector.unmount(*volume)) {
            log.log().error("ejecting " + volume->string() + " failed: " + refusal->name + ": " +
                            refusal->message);
            if (refusal->busy)
                return DeviceError::failed(
                    "The GPS could not be ejected: a program has a file on it open. Close that "
                    "file (or quit the "
                    "program) and click Eject again. Do not unplug the GPS until it is ejected.");
            // Nothing holds it open, so closing programs would not help; the desktop's own
            // eject asks the system another way (and for a password where one is needed).
            return DeviceError::failed("The GPS could not be ejected (" + refusal->message +
                                       "). Eject it in the file manager instead. Do not unplug "
                                       "the GPS until it is ejected.");
        }
        log.log().note("ejected " + volume->string());
        if (drive && std::find(drives.begin(), drives.end(), *drive) == drives.end())
            drives.push_back(*drive);
    }
    // Every file system is off the drive by now, so a drive that will not power off is safe to
    // unplug all the same: worth a line, not a failure.
    for (const auto& drive : drives) {
        if (const auto refusal = ejector.powerOff(drive))
            log.log().error("powering off " + drive + " failed: " + refusal->name + ": " +
                            refusal->message);
        else
            log.log().note("powered off " + drive);
    }
    log.forgetAll();
    return {};
}

}  // namespace pathwright::kit
