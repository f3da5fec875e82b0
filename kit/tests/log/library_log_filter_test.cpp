// SPDX-License-Identifier: GPL-3.0-or-later
#include "log/library_log_filter.h"

#include <gtest/gtest.h>

namespace pathwright::kit {
namespace {

// Checks which lines of the USB and MTP libraries LibraryLogFilter::filtered lets into the log,
// and in what form. A kept line comes back trimmed and, if too long, cut; a dropped one comes back
// as no value. The first test pairs lines with their results, the second works at the length
// limit.
TEST(LibraryLogFilter, KeepsTheLibrariesOwnLinesAndDropsTheirNoise) {
    struct Case {
        std::string line;
        std::optional<std::string> logged;
    };
    // The library names are matched with their case, so "LibUSB" is dropped. A line naming a
    // device stays for vendor 091e in either case and goes for 05ac, even when both are in it. The
    // dump line goes with the offset "0000:" but stays with "00AF:".
    const Case cases[] = {
        {"  libusb: error [op_open] libusb couldn't open USB device\r\n",
         "libusb: error [op_open] libusb couldn't open USB device"},
        {"LIBMTP_Get_Storage(): failed", "LIBMTP_Get_Storage(): failed"},
        {"PTP_ERROR_IO: failed to open session", "PTP_ERROR_IO: failed to open session"},
        {"Fatal error: no memory", "Fatal error: no memory"},
        {"the unit said hello", std::nullopt},
        {"LibUSB in the wrong case", std::nullopt},
        {"", std::nullopt},
        {" \t ", std::nullopt},
        {"Device 0 (VID=091e and PID=4cda) is UNKNOWN in libmtp v1.1.20.", std::nullopt},
        {"libmtp: Please report this VID/PID and the device model", std::nullopt},
        {"0000: 0c00 0000 0110 MTP", std::nullopt},
        {"00AF: 0c00 0000 0110 MTP", "00AF: 0c00 0000 0110 MTP"},
        {"libmtp: device VID=091E PID=4CDA", "libmtp: device VID=091E PID=4CDA"},
        {"libmtp: device VID=05AC PID=12A8", std::nullopt},
        {"libusb: device 091e:4cda busy", "libusb: device 091e:4cda busy"},
        {"libusb: device 05ac:12a8 busy", std::nullopt},
        {"libmtp: raw device 0x091e/4cda found", "libmtp: raw device 0x091e/4cda found"},
        {"libmtp: raw device 0x05ac/12a8 found", std::nullopt},
        {"libusb: 091e:4cda beside 05ac:12a8", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(LibraryLogFilter::filtered(c.line), c.logged) << c.line;
}

TEST(LibraryLogFilter, CutsLongLinesAtUserPerceivedCharacters) {
    // The prefix "libusb: " has 8 characters, so 392 more make 400, the longest line kept whole.
    // One more character brings the cut, and the ellipsis comes on top of the 400.
    std::string exact = "libusb: " + std::string(392, 'x');
    EXPECT_EQ(LibraryLogFilter::filtered(exact), exact);
    EXPECT_EQ(LibraryLogFilter::filtered(exact + "y"), exact + "…");

    // An e with a combining acute is one character: the cut never splits it.
    std::string accented;
    // Each pair takes three bytes: one for the letter and two for the accent. "MTP " and 396 pairs
    // make 400 characters, so all the accented text stays and just " end" is cut off.
    for (int i = 0; i < 396; ++i) accented += "e\u0301";
    auto cut = LibraryLogFilter::filtered("MTP " + accented + " end");
    ASSERT_TRUE(cut.has_value());
    EXPECT_EQ(*cut, "MTP " + accented.substr(0, 396 * 3) + "…");
}

}  // namespace
}  // namespace pathwright::kit
