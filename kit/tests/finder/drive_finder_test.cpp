// SPDX-License-Identifier: GPL-3.0-or-later
#include "finder/drive_finder.h"

#include <gtest/gtest.h>

#include "fixture_tree.h"

namespace pathwright::kit {
namespace {

namespace fs = std::filesystem;
using testing::FixtureTree;

// Keeps each report a finder makes, including those without text. The log's callback holds a
// pointer to this object, so the object must stay in place for as long as the log is used.
struct RecordedTopics {
    std::vector<std::pair<std::string, std::optional<std::string>>> calls;
    // Reports without text are dropped here, so an empty result means no problem was reported, not
    // that nothing was reported.
    std::vector<std::string> problems() const {
        std::vector<std::string> out;
        for (const auto& [topic, text] : calls)
            if (text) out.push_back(topic + " " + *text);
        return out;
    }
    DriveFinderLog log() {
        DriveFinderLog log;
        log.errorOnChange = [this](const std::string& topic,
                                   const std::optional<std::string>& text) {
            calls.emplace_back(topic, text);
        };
        return log;
    }
};

// One unit with its own memory and a card, a card reader that is no Garmin, a network mount, a
// mount outside the roots, and a disk image named like a Garmin.
class DriveFinderFixture : public ::testing::Test {
  protected:
    // The device numbers tie the tree together: a mount with 8, 17 belongs to the block device
    // added with 8, 17, which hangs on USB device 1-2. A new volume needs the same pair in
    // addBlock and addMount to be found on its USB device.
    void SetUp() override {
        tree.addUsb({"1-2", "091e", "0003", "eTrex 32x", "3339", 1, 5, ""});
        tree.addBlock("1-2", "sdb", "sdb1", 8, 17);
        tree.addBlock("1-2", "sdc", "sdc1", 8, 33);
        tree.addUsb({"1-1", "05e3", "0749", "Card Reader", "", 1, 3, ""});
        tree.addBlock("1-1", "sdd", "sdd1", 8, 49);
        tree.addBlock("", "loop0", "loop0p1", 7, 1);

        // The unit gets a full device file and the card gets none; that difference is what lets
        // the scan tell which is the unit.
        unit = tree.addVolumeFolder("GARMIN", testing::deviceXML("eTrex 32x", "3998765432"));
        card = tree.addVolumeFolder("GARMIN SD");
        reader = tree.addVolumeFolder("SD");
        image = tree.addVolumeFolder("garmin-image", "<Device><Id>1</Id></Device>");
        network = tree.addVolumeFolder("GARMIN NAS", testing::deviceXML("NAS", "1"));

        // Listed out of path order on purpose; the finder sorts.
        tree.addMount(card, 8, 33, "vfat", "/dev/sdc1", "rw,nosuid", "rw");
        tree.addMount(unit, 8, 17, "vfat", "/dev/sdb1");
        tree.addMount(reader, 8, 49, "exfat", "/dev/sdd1", "ro,nosuid");
        tree.addMount(image, 7, 1, "ext4", "/dev/loop0p1");
        tree.addMount(network, 0, 52, "cifs", "//nas/garmin");
        // Same name as the unit's folder but outside the mount roots, so the place alone must rule
        // it out.
        tree.addMount("/mnt/GARMIN", 8, 18, "vfat", "/dev/sdb2");
        tree.addDiskLink("by-label", "GARMIN", "sdb1");
        tree.addDiskLink("by-label", "GARMIN\\x20SD", "sdc1");
        tree.addDiskLink("by-uuid", "1A2B-3C4D", "sdb1");
    }

    FixtureTree tree;
    RecordedTopics topics;
    fs::path unit, card, reader, image, network;
};

// Of the six mounts three remain. The order is by bytes, upper case before lower: "GARMIN",
// "GARMIN SD", "garmin-image".
TEST_F(DriveFinderFixture, CandidatesAreTheLocalGarminVolumesInPathOrder) {
    const auto volumes = DriveFinder::candidates(tree.roots(), topics.log());
    ASSERT_EQ(volumes.size(), 3u);

    EXPECT_EQ(volumes[0].url, unit);
    EXPECT_EQ(volumes[0].name, "GARMIN");
    // The key is the by-uuid link to sdb1, preferred here to the by-label link to the same
    // partition.
    EXPECT_EQ(volumes[0].key, "1A2B-3C4D");
    EXPECT_EQ(volumes[0].format, "FAT");
    // The two numbers given to addUsb in one value: 1 in the upper 32 bits and 5 in the lower,
    // which makes 4294967301.
    EXPECT_EQ(volumes[0].usbDevice, (std::uint64_t{1} << 32) | 5);
    EXPECT_EQ(volumes[0].usbProductID, 0x0003);
    EXPECT_EQ(volumes[0].usbProductName, "eTrex 32x");
    EXPECT_FALSE(volumes[0].readOnly);
    // False although SetUp wrote the file: candidates does not look for it, and withDeviceXML
    // fills this in.
    EXPECT_FALSE(volumes[0].hasDeviceXML);

    EXPECT_EQ(volumes[1].url, card);
    EXPECT_EQ(volumes[1].name, "GARMIN SD");
    // The card has no by-uuid link, so its key is the text that its label and its folder share.
    EXPECT_EQ(volumes[1].key, "GARMIN SD");
    EXPECT_EQ(volumes[1].usbDevice, volumes[0].usbDevice);

    // On no USB device at all, a candidate only by its name.
    EXPECT_EQ(volumes[2].url, image);
    EXPECT_FALSE(volumes[2].usbDevice);
    EXPECT_EQ(volumes[2].format, "ext4");
}

// The new reader's parent is the unit, 1-2. A search that went on upwards past the reader would
// reach the Garmin and wrongly take this card for the unit's own.
TEST_F(DriveFinderFixture, AVolumeOnACardReaderIsNotOnTheGarminAboveIt) {
    // A card reader plugged into the Garmin's own hub port: the reader is the first USB device.
    tree.addUsb({"1-2.1", "05e3", "0749", "Reader", "", 1, 7, "1-2"});
    tree.addBlock("1-2.1", "sde", "sde1", 8, 65);
    tree.addMount(tree.addVolumeFolder("GARMINCARD"), 8, 65, "vfat", "/dev/sde1", "ro", "rw");
    const auto volumes = DriveFinder::candidates(tree.roots(), topics.log());
    const auto found = std::find_if(volumes.begin(), volumes.end(),
                                    [](const DriveVolume& v) { return v.name == "GARMINCARD"; });
    ASSERT_NE(found, volumes.end());
    // The volume is still a candidate, by its name, but carries no USB device.
    EXPECT_FALSE(found->usbDevice);
    // The mount options say ro while the file system's own say rw; either one is enough.
    EXPECT_TRUE(found->readOnly);
}

// Unit and card share a USB device, which is what brings them together. The reader and the network
// mount are not candidates, so they are not in leftAlone either.
TEST_F(DriveFinderFixture, ScanPairsTheUnitWithItsCard) {
    const auto result = DriveFinder::scan(tree.roots(), topics.log());
    ASSERT_TRUE(result.chosen);
    EXPECT_EQ(result.chosen->unit.url, unit);
    ASSERT_TRUE(result.chosen->unit.info);
    EXPECT_EQ(result.chosen->unit.info->unitID, "3998765432");
    ASSERT_EQ(result.chosen->cards.size(), 1u);
    EXPECT_EQ(result.chosen->cards[0].url, card);
    // The image's file names a unit, so it is a unit of its own, ranked after the one on USB.
    ASSERT_EQ(result.others.size(), 1u);
    EXPECT_EQ(result.others[0].unit.url, image);
    EXPECT_TRUE(result.leftAlone.empty());
    EXPECT_EQ(DriveFinder::key({result.chosen->unit.url, result.chosen->cards[0].url}),
              unit.string() + ";" + card.string());
    EXPECT_TRUE(topics.problems().empty());
}

TEST_F(DriveFinderFixture, MountsMissingGiveNoVolumesAndSaySo) {
    // A copy, so the fixture's own roots keep pointing at the real mount file.
    auto roots = tree.roots();
    roots.mountInfo = tree.root() / "missing";
    EXPECT_TRUE(DriveFinder::candidates(roots, topics.log()).empty());
    EXPECT_EQ(topics.problems(),
              std::vector<std::string>{"drive-mounts drives: could not read " +
                                       roots.mountInfo.string() + ": No such file or directory"});
}

// Runs each case on a volume folder of its own, V0, V1 and so on, so files of one case cannot show
// up in another. Only url is set on the volume, which is all that the lookup needs here.
TEST(DriveFinderDeviceFile, FoundInAnyCaseAndProblemsReported) {
    FixtureTree tree;
    struct Case {
        const char* what;
        std::function<void(const fs::path& volume)> make;
        bool hasDeviceXML;
        bool hasInfo;
        std::string problem;  // after the volume path
    };
    const Case cases[] = {
        {"exact name",
         [](const fs::path& v) {
             FixtureTree::write(v / "Garmin" / "GarminDevice.xml", testing::deviceXML("Edge", "7"));
         },
         true, true, ""},
        {"lower-case file name",
         [](const fs::path& v) {
             FixtureTree::write(v / "Garmin" / "garmindevice.xml", testing::deviceXML("Edge", "7"));
         },
         true, true, ""},
        {"Garmin folder without the file",
         [](const fs::path& v) { fs::create_directories(v / "Garmin" / "GPX"); }, false, false, ""},
        {"no Garmin folder", [](const fs::path&) {}, false, false, ""},
        {"a file that names nothing",
         [](const fs::path& v) {
             // The file is there and readable but names no unit, so the flag is set while info
             // stays empty, and this is not reported as a problem.
             FixtureTree::write(v / "Garmin" / "GarminDevice.xml", "<Device/>");
         },
         true, false, ""},
        {"unreadable file",
         [](const fs::path& v) { fs::create_directories(v / "Garmin" / "GarminDevice.xml"); },
         false, false, "/Garmin/GarminDevice.xml: Is a directory"},
        {"Garmin is a file", [](const fs::path& v) { FixtureTree::write(v / "Garmin", "x"); },
         false, false, "/Garmin: Not a directory"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path volume = tree.addVolumeFolder("V" + std::to_string(n++));
        c.make(volume);
        RecordedTopics topics;
        DriveVolume described;
        described.url = volume;
        const auto read = DriveFinder::withDeviceXML(described, topics.log());
        EXPECT_EQ(read.hasDeviceXML, c.hasDeviceXML);
        EXPECT_EQ(read.info.has_value(), c.hasInfo);
        // Exactly one report per lookup, even when all is well: the report without text is what
        // tells the log that an earlier problem on this topic is over.
        ASSERT_EQ(topics.calls.size(), 1u);
        EXPECT_EQ(topics.calls[0].first, "drive-xml:" + volume.string());
        if (c.problem.empty()) {
            EXPECT_FALSE(topics.calls[0].second);
        } else {
            // A problem with the folder itself is worded "look in", one with the file "read". The
            // colon in the prefix matters: "/Garmin/GarminDevice.xml: ..." must not count as the
            // folder.
            const std::string verb = c.problem.rfind("/Garmin:", 0) == 0 ? "look in " : "read ";
            EXPECT_EQ(topics.calls[0].second,
                      "drives: could " + std::string("not ") + verb + volume.string() + c.problem);
        }
    }
}

// The separator stands only between paths, and the given order is kept, so the same paths in
// another order make another key.
TEST(DriveFinderKey, JoinsPathsInOrder) {
    EXPECT_EQ(DriveFinder::key({}), "");
    EXPECT_EQ(DriveFinder::key({"/media/u/GARMIN"}), "/media/u/GARMIN");
    EXPECT_EQ(DriveFinder::key({"/media/u/GARMIN", "/media/u/SD"}), "/media/u/GARMIN;/media/u/SD");
}

}  // namespace
}  // namespace pathwright::kit
