// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "device/device_error.h"
#include "device/drive_pairing.h"
#include "device/gps_session.h"
#include "finder/usb_owner.h"
#include "service/topic_log.h"

struct LIBMTP_raw_device_struct;

namespace pathwright::kit {

class MtpCalls;

/// Finds the unit for one operation, opens it, runs the body on the open session and releases
/// the unit again, whether the body succeeds, fails or throws.
class UnitOpener {
  public:
    using Body = std::function<Result<void>(GPSSession&)>;
    virtual ~UnitOpener() = default;
    virtual Result<void> withSession(const Body& body, TopicLog& log) = 0;
};

/// The opener of the program: the USB probe, the owner check, MTP through libmtp (initialised
/// once), then the mounted drives. Every outside step can be swapped for tests.
class SystemUnitOpener final : public UnitOpener {
  public:
    struct Steps {
        std::function<UsbProbe()> probe;
        std::function<std::vector<std::string>()> rivals;
        std::function<DrivePairing::Result()> scanDrives;
        MtpCalls* mtp = nullptr;
        std::int32_t ownPID = 0;
        DeviceLog sessionLog = DeviceLog::silent();
        /// The steps of the running program, on the environment's roots and the app log.
        static Steps system();
    };

    explicit SystemUnitOpener(Steps steps) : steps_(std::move(steps)) {}
    Result<void> withSession(const Body& body, TopicLog& log) override;

    /// "091e:4c9a Garmin (bus 20, device 5)".
    static std::string describe(const LIBMTP_raw_device_struct& entry);
    /// The text of a detection result, e.g. "a connection error" for 7, "error 0" for 0.
    static std::string nameOf(int result);
    /// What is mounted as Garmin drives, for the log line when libmtp sees none.
    static std::string mountedGarmins(const DrivePairing::Result& scan);

  private:
    /// The scanned unit to use, logging what the scan found.
    std::optional<DrivePairing::Unit> findDrive(const DrivePairing::Result& scan,
                                                const UsbProbe& probe, TopicLog& log);
    Result<void> runOnDrive(const Body& body, const DrivePairing::Unit& unit, TopicLog& log);
    /// Whether the USB attachment the session opened on is no longer the Garmin on the bus.
    std::function<bool()> leftUsb(std::uint64_t attachment) const;
    Result<void> runMtp(const Body& body, const UsbProbe& probe, TopicLog& log);

    Steps steps_;
    bool initialised_ = false;
};

/// What `run` does when the session or the body finds no GPX folder: one line under "session".
Result<void> noteNoGPXFolder(Result<void> result, TopicLog& log);

}  // namespace pathwright::kit
