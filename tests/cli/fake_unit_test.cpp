// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <regex>

#include "device_lines.h"
#include "unit_fixtures.h"

// scripts/fake-unit's plug, unplug and eject, read back from the fake system tree it writes and
// through the program's --device on the environment it printed.
namespace pathwright::clitest {
namespace {

// Runs the fake-unit script through bash on folders inside a sandbox and checks its exit status
// and messages, the fake system tree it leaves, and what a program says when started on the
// environment printed at layout. The layout run has to come first, because its printed exports are
// parsed once and reused for the later plug, unplug and eject runs. Table rows share one folder
// and run in order, so each expected state builds on the rows before it. Calls the script must
// refuse are tried separately, with a check that they leave the folders as they were.
const std::string fakeUnitScript = std::string(PW_SOURCE_DIR) + "/scripts/fake-unit";

// The script's path is handed to bash as an argument, so the file needs no execute permission.
RunResult fakeUnit(const Sandbox& sandbox, const std::vector<std::string>& arguments) {
    std::vector<std::string> all{fakeUnitScript};
    all.insert(all.end(), arguments.begin(), arguments.end());
    return runTool("bash", all, sandbox.work());
}

// The sandbox's environment with the lines the script printed put over it.
Environment printedEnvironment(const Sandbox& sandbox, const std::string& printed) {
    Environment environment = sandbox.environment();
    const std::regex line(R"(^export (PATHWRIGHT_[A-Z_]+)=(.*)$)");
    for (const std::string& exported : lines(printed)) {
        std::smatch match;
        EXPECT_TRUE(std::regex_match(exported, match, line)) << exported;
        // printf %q puts a backslash before each blank of the folder's name.
        environment[match[1].str()] =
            std::regex_replace(match[2].str(), std::regex(R"(\\(.))"), "$1");
    }
    return environment;
}

bool onUsb(const fs::path& folder) {
    // symlink_status does not follow links, so a link left behind with its target gone still
    // counts as being on the bus.
    return fs::exists(fs::symlink_status(folder / "sys/bus/usb/devices/1-2"));
}

std::string devnum(const fs::path& folder) {
    return slurp(folder / "sys/bus/usb/devices/1-2/devnum");
}

// What --device should answer after a step; unchecked means the program is not run for it.
enum class Device { shown, notConnected, unchecked };

struct Step {
    std::vector<std::string> verb;  ///< the folder goes after the first word
    int status;
    // The state of the tree after the step, which is checked after a refused step too.
    bool usb, mounted;
    Device device;
};

TEST(FakeUnitScript, PlugAndUnplugMoveTheUsbDeviceAndTheMountTogether) {
    Sandbox sandbox;
    // The blank in the name puts both the quoting of the exports and the escaping in mountinfo to
    // the test.
    const fs::path folder = sandbox.root() / "fake unit";
    const RunResult made = fakeUnit(sandbox, {folder.string(), "automotive"});
    ASSERT_EQ(made.status, 0) << made.err;
    const Environment environment = printedEnvironment(sandbox, made.out);
    const fs::path volume = folder / "media/user/GARMIN";
    // The first row runs no verb and checks the layout itself. Eject drops the mount but leaves
    // the device on the bus, and --keep-mount gives the reverse. A verb with nothing left to do
    // exits with 1 and changes nothing.
    const Step steps[] = {
        {{}, 0, true, true, Device::shown},
        {{"unplug"}, 0, false, false, Device::notConnected},
        {{"unplug"}, 1, false, false, Device::unchecked},
        {{"plug"}, 0, true, true, Device::shown},
        {{"plug"}, 1, true, true, Device::unchecked},
        {{"eject"}, 0, true, false, Device::unchecked},
        {{"eject"}, 1, true, false, Device::unchecked},
        {{"unplug"}, 0, false, false, Device::notConnected},
        {{"plug", "--serial", "77"}, 0, true, true, Device::shown},
        {{"unplug", "--keep-mount"}, 0, false, true, Device::unchecked},
        {{"plug"}, 0, true, true, Device::shown},
    };
    std::string lastDevnum = devnum(folder);
    for (const auto& step : steps) {
        const std::string said = step.verb.empty() ? "as laid out" : step.verb.front();
        SCOPED_TRACE(said + (step.verb.size() > 1 ? " " + step.verb.back() : ""));
        if (!step.verb.empty()) {
            // {"plug", "--serial", "77"} becomes plug, the folder, --serial, 77.
            std::vector<std::string> arguments{step.verb.front(), folder.string()};
            arguments.insert(arguments.end(), step.verb.begin() + 1, step.verb.end());
            const RunResult run = fakeUnit(sandbox, arguments);
            EXPECT_EQ(run.status, step.status) << run.err;
            EXPECT_EQ(run.out, "");
            if (step.status != 0) {
                EXPECT_TRUE(run.err.starts_with("fake-unit: ")) << run.err;
            }
        }
        EXPECT_EQ(onUsb(folder), step.usb);
        // The Garmin's block device hangs below its USB device, as the drive finder walks it.
        EXPECT_EQ(fs::exists(folder / "sys/dev/block/8:17"), step.usb);
        // The whole file is compared, so a stale second mount would fail. Only $ is special in the
        // replacement text, so \040 goes in as four characters: "fake unit" becomes
        // "fake\040unit".
        const std::string mountInfo = slurp(folder / "mountinfo");
        EXPECT_EQ(mountInfo,
                  step.mounted ? "100 1 8:17 / " +
                                     std::regex_replace(volume.string(), std::regex(" "), "\\040") +
                                     " rw,nosuid,nodev shared:100 - vfat /dev/sdb1 rw\n"
                               : "");
        // A refused plug is left out, since the device already there keeps its number.
        if (step.usb && step.status == 0 && !step.verb.empty() && step.verb.front() == "plug") {
            // Each plug is a new device on the bus, as the kernel numbers it.
            EXPECT_NE(devnum(folder), lastDevnum);
            lastDevnum = devnum(folder);
        }
        // The skip comes after the tree checks, which apply to each row.
        if (step.device == Device::unchecked) continue;
        // The environment is the same for each run, so a changed answer can come only from the
        // tree.
        const RunResult run = runProgram(PW_PROGRAM, {"--device"}, environment, sandbox.work());
        if (step.device == Device::shown) {
            EXPECT_EQ(run.status, 0) << run.err;
            EXPECT_EQ(maskedDeviceLines(run.out).front(),
                      "Garmin DriveSmart 66, mounted as a USB drive: " + volume.string());
        } else {
            EXPECT_EQ(run.status, 1);
            EXPECT_EQ(run.err, "error: The GPS is not connected.\n");
        }
    }
    // The last plug was given no --serial, so the 77 from the earlier plug must have outlived two
    // unplugs or been kept by the script.
    EXPECT_EQ(slurp(folder / "sys/bus/usb/devices/1-2/serial"), "77\n");
}

// Laid out with --unplugged, the unit starts off the bus, so the first row expects no connection
// before any verb has run.
TEST(FakeUnitScript, TheMtpCarUnitComesAndGoesForTheFakeMtpProgram) {
    Sandbox sandbox;
    const fs::path folder = sandbox.root() / "car";
    const RunResult made = fakeUnit(sandbox, {folder.string(), "mtp", "--unplugged"});
    ASSERT_EQ(made.status, 0) << made.err;
    const Environment environment = printedEnvironment(sandbox, made.out);
    EXPECT_EQ(environment.at("PATHWRIGHT_FAKE_MTP"), (folder / "mtp").string());
    auto device = [&] {
        return runProgram(PW_FAKE_MTP_PROGRAM, {"--device"}, environment, sandbox.work());
    };
    // The size is read from the file the script laid out, so the expected line follows it.
    // file_size throws if the file is missing, so it must be on disk even while the unit is
    // unplugged.
    const Lines shown{
        "DriveSmart 66",
        storageLine("Internal Storage", true, "8 GB", "GPX", "Map"),
        fileLine(257, fs::file_size(folder / "mtp/internal/GPX/Current.gpx"), "Current.gpx",
                 summary(2, 0, 0)),
    };
    struct MtpStep {
        const char* verb;
        int status;
        // One flag serves for both the bus entry and the program's answer, which have to agree.
        bool connected;
    };
    // Eject is refused on the unplugged unit and must leave it unplugged. The last row plugs it in
    // again for the checks after the loop.
    const MtpStep steps[] = {
        {nullptr, 0, false}, {"plug", 0, true}, {"unplug", 0, false},
        {"eject", 1, false}, {"plug", 0, true},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.verb ? step.verb : "as laid out");
        if (step.verb) {
            const RunResult run = fakeUnit(sandbox, {step.verb, folder.string()});
            EXPECT_EQ(run.status, step.status) << run.err;
        }
        EXPECT_EQ(onUsb(folder), step.connected);
        const RunResult run = device();
        if (step.connected) {
            EXPECT_EQ(run.status, 0) << run.err;
            EXPECT_EQ(lines(run.out), shown);
        } else {
            EXPECT_EQ(run.status, 1);
            EXPECT_EQ(run.err, "error: The GPS is not connected.\n");
        }
    }
    // The test never writes planned-lines.gpx, so the layout has to supply it.
    const RunResult remembered =
        runProgram(PW_FAKE_MTP_PROGRAM, {"--remember", (folder / "planned-lines.gpx").string()},
                   environment, sandbox.work());
    EXPECT_EQ(remembered.status, 0) << remembered.err;
    EXPECT_EQ(remembered.out,
              "remembered Andorra la Vella to Ordino (11 km)\nremembered Escaldes to Canillo (11 "
              "km)\n");

    // Laid out again, what runs sent to the unit is gone and the next plug is a new device.
    const std::string before = devnum(folder);
    put(folder / "mtp/internal/GPX/Sent.gpx", alps);
    // Without --unplugged the layout puts the unit on the bus itself. The folder is the same, so
    // the environment from the first layout still serves below.
    ASSERT_EQ(fakeUnit(sandbox, {folder.string(), "mtp"}).status, 0);
    EXPECT_FALSE(fs::exists(folder / "mtp/internal/GPX/Sent.gpx"));
    EXPECT_NE(devnum(folder), before);
    EXPECT_EQ(lines(device().out), shown);
}

TEST(FakeUnitScript, RefusesWhatItCannotDo) {
    struct Refusal {
        const char* name;
        std::vector<std::string> arguments;
        int status;
    };
    Sandbox sandbox;
    const std::string plain = (sandbox.root() / "plain").string();
    fs::create_directories(plain);
    const std::string missing = (sandbox.root() / "missing").string();
    // A folder of someone's own named mtp is never taken for the fake unit's and replaced.
    const fs::path home = sandbox.root() / "home of mine";
    put(home / "mtp" / "notes.txt", "mine");
    // Status 2 answers a call that is wrongly put together, and 1 a well-formed call that cannot
    // be carried out on that folder.
    const Refusal refusals[] = {
        {"no arguments", {}, 2},
        {"an unknown kind", {plain, "tractor"}, 2},
        {"an unknown option", {plain, "handheld", "--fast"}, 2},
        {"a plug into a folder it did not lay out", {"plug", plain}, 1},
        {"an unplug of a folder that is not there", {"unplug", missing}, 1},
        {"a plug without its folder", {"plug"}, 2},
        {"a serial without its value", {"plug", plain, "--serial"}, 2},
        {"an mtp layout over a folder's own mtp", {home.string(), "mtp"}, 1},
    };
    for (const auto& refusal : refusals) {
        SCOPED_TRACE(refusal.name);
        const RunResult run = fakeUnit(sandbox, refusal.arguments);
        EXPECT_EQ(run.status, refusal.status) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err, "");
    }
    // Checked after the whole table, so a file written by any of the refused calls shows up here.
    EXPECT_TRUE(fs::is_empty(plain));
    EXPECT_FALSE(fs::exists(missing));
    EXPECT_EQ(contents(home),
              (std::map<std::string, std::string>{{"mtp", "(folder)"}, {"mtp/notes.txt", "mine"}}));
}

}  // namespace
}  // namespace pathwright::clitest
