// SPDX-License-Identifier: GPL-3.0-or-later
#include "device/device_error.h"

#include <gtest/gtest.h>

#include <limits>

namespace pathwright::kit {
namespace {

// Pins the kind and the exact sentence of device errors, then the capped sum of byte counts. Each
// row builds an error through a named function, and the loop reads its kind and sentence back.
// Several of these functions share the kind failed, so code that branches on the kind cannot tell
// those cases apart; only the sentence does. Sentences are compared whole, so a change of wording
// has to be made here as well.
TEST(DeviceError, SentencesTheUserSees) {
    struct Case {
        DeviceError error;
        DeviceError::Kind kind;
        std::string sentence;
    };
    // storageSuffix can add nothing: with "Memory Card" and 2 the sentence ends in "on the Memory
    // Card", with "Internal Storage" and 1 it ends right after "folder". notEnoughRoom speaks of
    // the GPS when its last argument is nullopt and of the named storage otherwise.
    const Case cases[] = {
        {DeviceError::inUse("Garmin Express"), DeviceError::Kind::inUse,
         "Garmin Express is using the GPS. Quit it and try again."},
        {DeviceError::protectedName("Current.gpx"), DeviceError::Kind::protectedName,
         "Current.gpx belongs to the GPS and cannot be changed from here."},
        {DeviceError::failed("Could not write a.gpx to the GPS."), DeviceError::Kind::failed,
         "Could not write a.gpx to the GPS."},
        {DeviceError::notConnected(), DeviceError::Kind::notConnected, "The GPS is not connected."},
        {DeviceError::noGPXFolder(), DeviceError::Kind::noGPXFolder, "The GPS has no GPX folder."},
        {DeviceError::changed(), DeviceError::Kind::changed,
         "The GPS changed since it was read, so nothing was changed on it. Reading it again; then "
         "try once more."},
        {DeviceError::storageGone(), DeviceError::Kind::failed,
         "That storage is not on the GPS any more. Choose where to send again."},
        {DeviceError::noGPXFolderOn(storageSuffix("Memory Card", 2)), DeviceError::Kind::failed,
         "There is no GPX folder on the Memory Card."},
        {DeviceError::noMapFolderOn(storageSuffix("Internal Storage", 1)),
         DeviceError::Kind::failed, "There is no Map folder."},
        {DeviceError::watchTakesNoMaps(), DeviceError::Kind::failed,
         "This watch takes no maps from Pathwright. Courses go to it; maps do not."},
        {DeviceError::notEnoughRoom("a.gpx", 1500, 1000, std::nullopt), DeviceError::Kind::failed,
         "The GPS does not have enough free space for a.gpx (2 KB, 1 KB available). Nothing was "
         "changed."},
        {DeviceError::notEnoughRoom("gmapsupp.img", 3'210'000'000, 0, "Memory Card"),
         DeviceError::Kind::failed,
         "The Memory Card does not have enough free space for gmapsupp.img (3.21 GB, Zero KB "
         "available). Nothing was changed."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sentence);
        EXPECT_EQ(c.error.kind(), c.kind);
        EXPECT_EQ(c.error.errorDescription(), c.sentence);
    }
}

// In plain 64-bit arithmetic, most - 1 plus 5 would wrap round to 3, and a sum far too large would
// look tiny. addBytes stays at the largest value instead.
TEST(DeviceError, ByteSumsStopAtTheLargestCount) {
    const auto most = std::numeric_limits<std::uint64_t>::max();
    EXPECT_EQ(addBytes(most - 1, 5), most);
    EXPECT_EQ(addBytes(100, 1), 101u);
}

}  // namespace
}  // namespace pathwright::kit
