// SPDX-License-Identifier: GPL-3.0-or-later
#include "unit_fixtures.h"

#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "testkit/temp_folder.h"

namespace pathwright::clitest {
namespace {

using testkit::deviceXML;
using testkit::FixtureTree;

// Builds the isolated worlds in which the command line program is run, along with the fixture
// files and peer tool calls its tests rely on. A Sandbox owns a folder tree and turns it into an
// environment, so units are added to the tree first and then seen by later runs. The MTP builder
// also writes a unit.json and switches the sandbox to the fake build. Peer tools are looked up on
// PATH and get a much smaller environment, while the mkgmap map and the usage text are made once
// and kept in function statics.
std::string inheritedPath() {
    const char* path = std::getenv("PATH");
    return path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
}

}  // namespace

Sandbox::Sandbox() {
    for (const char* folder :
         {"work", "home/data", "home/config", "home/state", "home/cache", "home/runtime", "tmp"})
        fs::create_directories(root() / folder);
    // With replace, the mode becomes exactly 0700 whatever the umask left, since an XDG runtime
    // folder must be open to its owner alone.
    fs::permissions(root() / "home" / "runtime", fs::perms::owner_all, fs::perm_options::replace);
}

// Sets the folder and the build together. A later useProgram() changes only the build, so
// environment() still names this folder.
void Sandbox::useFakeMtp(const fs::path& folder) {
    fakeMtp_ = folder;
    program_ = Program::fakeMtp;
}

// Built anew for each run, so units and settings added between runs take effect. Of the test
// process's own variables only PATH is passed on here; the fixed time zone and locale keep output
// the same on every machine.
Environment Sandbox::environment() const {
    Environment environment{
        {"HOME", (root() / "home").string()},
        {"XDG_DATA_HOME", dataHome().string()},
        {"XDG_CONFIG_HOME", (root() / "home" / "config").string()},
        {"XDG_STATE_HOME", (root() / "home" / "state").string()},
        {"XDG_CACHE_HOME", (root() / "home" / "cache").string()},
        {"XDG_RUNTIME_DIR", (root() / "home" / "runtime").string()},
        {"TMPDIR", (root() / "tmp").string()},
        {"PATHWRIGHT_SYSFS", tree_.sysfs().string()},
        {"PATHWRIGHT_PROC", tree_.proc().string()},
        {"PATHWRIGHT_MOUNTINFO", tree_.mountInfo().string()},
        {"PATHWRIGHT_MOUNT_ROOTS", tree_.mountRoot().string()},
        {"PATHWRIGHT_DEV", tree_.dev().string()},
        {"PATH", inheritedPath()},
        {"TZ", "UTC"},
        {"LANG", "C.UTF-8"},
        {"USER", "user"},
    };
    if (fakeMtp_) environment["PATHWRIGHT_FAKE_MTP"] = fakeMtp_->string();
    return environment;
}

RunResult Sandbox::run(const std::vector<std::string>& arguments) const {
    const fs::path program = program_ == Program::real ? PW_PROGRAM : PW_FAKE_MTP_PROGRAM;
    return runProgram(program, arguments, environment(), work());
}

DriveUnit addDriveUnit(Sandbox& sandbox, DriveKind kind, bool cardOnUsb) {
    return testkit::addDriveUnit(sandbox.system(), kind, cardOnUsb);
}

MtpUnit addMtpUnit(Sandbox& sandbox, MtpKind kind) {
    // The values are positional and follow the field order of MtpUnit, so a field added or moved
    // there must be matched here.
    MtpUnit unit{kind, {}, sandbox.root() / "fake-mtp", {}, {}, {}, {}, {}, {}, {}, {}};
    struct Kind {
        const char* model;
        const char* product;
        std::vector<std::pair<std::string, std::uint64_t>> storages;  ///< names and free bytes
        std::vector<std::string> freeText;
        const char* gpxPath;
        const char* mapPath;
    };
    // The free text is written by hand beside the byte count and has to change with it, in decimal
    // units: 3210000000 bytes is "3.21 GB". An empty map path marks a kind without a map folder.
    static const std::map<MtpKind, Kind> kinds{
        {MtpKind::oneStorage,
         {"DriveSmart 66", "0x4cb2", {{"Internal Storage", 1500000000}}, {"1.5 GB"}, "GPX", "Map"}},
        {MtpKind::twoStorages,
         {"GPSMAP 67",
          "0x50df",
          {{"Internal Storage", 2500000000}, {"SD Card", 30000000000}},
          {"2.5 GB", "30 GB"},
          "Garmin/GPX",
          "Garmin"}},
        {MtpKind::watch,
         {"Forerunner 965",
          "0x4f61",
          {{"Primary", 3210000000}},
          {"3.21 GB"},
          "Garmin/NewFiles",
          ""}},
    };
    const Kind& facts = kinds.at(kind);
    const std::string model = facts.model;
    const std::string product = facts.product;
    const auto& storages = facts.storages;
    unit.freeText = facts.freeText;
    unit.gpxPath = facts.gpxPath;
    unit.mapPath = facts.mapPath;
    unit.model = model;
    std::string storageList;
    for (std::size_t i = 0; i < storages.size(); ++i) {
        const std::string folder = fmt::format("storage{}", i + 1);
        unit.storages.push_back(unit.folder / folder);
        unit.names.push_back(storages[i].first);
        fs::create_directories(unit.storages.back());
        // Doubled braces are literal ones to fmt. The id steps by 0x10000 per storage and is
        // written in decimal, as JSON has no hexadecimal numbers: 0x00010001 gives 65537, and the
        // second storage's 0x00020001 gives 131073.
        storageList += fmt::format(
            "{}{{\"folder\": \"{}\", \"description\": \"{}\", \"id\": {}, \"freeBytes\": {}}}",
            i ? ", " : "", folder, storages[i].first, 0x00010001 + 0x10000 * i, storages[i].second);
    }
    // Kept without the outer braces so that scriptFaults() can append a member to it. Base 16
    // accepts the 0x prefix: "0x4cb2" becomes 19634.
    unit.json = fmt::format("\"model\": \"{}\", \"productID\": {}, \"storages\": [{}]", model,
                            std::stoi(product, nullptr, 16), storageList);
    put(unit.folder / "unit.json", "{" + unit.json + "}\n");
    unit.gpx = unit.storages[0] / unit.gpxPath;
    fs::create_directories(unit.gpx);
    if (kind == MtpKind::twoStorages) fs::create_directories(unit.storages[1] / "Garmin" / "GPX");
    if (kind == MtpKind::watch) {
        fs::create_directories(unit.storages[0] / "Garmin" / "Activity");
        fs::create_directories(unit.storages[0] / "Garmin" / "Courses");
    }
    // Joining an empty path would name the storage folder itself, so without a map path the field
    // is left empty.
    if (!unit.mapPath.empty()) {
        unit.maps = unit.storages[0] / unit.mapPath;
        fs::create_directories(unit.maps);
    }
    // The USB entry takes the product without its prefix: "0x4cb2" is passed as "4cb2".
    sandbox.system().addUsb({"1-4", "091e", product.substr(2), model, "0000000001", 1, 7, ""});
    sandbox.useFakeMtp(unit.folder);
    return unit;
}

// Writes the whole object again from the stored members, so a second call replaces the earlier
// faults instead of adding to them.
void scriptFaults(const MtpUnit& unit, const std::string& faults) {
    put(unit.folder / "unit.json", "{" + unit.json + ", \"faults\": [" + faults + "]}\n");
}

std::vector<std::string> withStorage(std::vector<std::string> arguments,
                                     const StorageCase& storageCase) {
    arguments.insert(arguments.end(), storageCase.storage.begin(), storageCase.storage.end());
    return arguments;
}

// The order is whatever the directory iterator yields, so callers must not depend on it. A missing
// folder is caught first because the iterator would throw.
std::vector<fs::path> filesIn(const fs::path& folder) {
    std::vector<fs::path> files;
    if (!fs::exists(folder)) return files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file()) files.push_back(entry.path());
    return files;
}

// The prefix and the newline take 8 characters, so a longer text has a message between them:
// "error: x\n" passes and "error: \n" does not.
bool oneErrorLine(const std::string& err) {
    return err.starts_with("error: ") && err.size() > 8 && err.ends_with("\n") &&
           std::count(err.begin(), err.end(), '\n') == 1;
}

// The tool runs inside the scratch folder, hence the bare file names. They are fixed, so two calls
// must not share a folder at the same time.
std::string gpsbabelFit(const std::string& gpx, const fs::path& scratch) {
    put(scratch / "to-fit.gpx", gpx);
    const RunResult made =
        runTool("gpsbabel",
                {"-i", "gpx", "-f", "to-fit.gpx", "-o", "garmin_fit", "-F", "to-fit.fit"}, scratch);
    if (made.status != 0) throw std::runtime_error("gpsbabel: " + made.err);
    std::string fit = slurp(scratch / "to-fit.fit");
    fs::remove(scratch / "to-fit.gpx");
    fs::remove(scratch / "to-fit.fit");
    return fit;
}

int trackPointsRead(const fs::path& file, const std::string& format, const fs::path& scratch) {
    const RunResult read =
        runTool("gpsbabel", {"-i", format, "-f", file.string(), "-o", "gpx", "-F", "-"}, scratch);
    if (read.status != 0) return -1;
    int points = 0;
    // Counts opening tags only: "</trkpt>" does not contain "<trkpt", and route points have
    // another tag.
    for (auto at = read.out.find("<trkpt"); at != std::string::npos;
         at = read.out.find("<trkpt", at + 1))
        ++points;
    return points;
}

fs::path put(const fs::path& file, const std::string& bytes) {
    testkit::writeFile(file, bytes);
    return file;
}

std::string slurp(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("could not read " + file.string());
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::map<std::string, std::string> contents(const fs::path& folder) {
    std::map<std::string, std::string> listing;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string relative = fs::relative(entry.path(), folder).string();
        // The marker makes empty folders part of the listing, so adding or removing one shows up
        // as a difference.
        listing[relative] = entry.is_directory() ? std::string("(folder)") : slurp(entry.path());
    }
    return listing;
}

RunResult runTool(const std::string& tool, const std::vector<std::string>& arguments,
                  const fs::path& workingDirectory) {
    const Environment environment{
        {"PATH", inheritedPath()}, {"HOME", workingDirectory.string()}, {"LANG", "C.UTF-8"}};
    std::string path = inheritedPath();
    std::size_t start = 0;
    // Walks the colon-separated entries. For "/a:/b" start is 0, then 3, then 6, which is past the
    // size of 5 and ends the loop; min() turns a missing last colon into the end of the text.
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find(':', start), path.size());
        const fs::path candidate = fs::path(path.substr(start, end - start)) / tool;
        if (::access(candidate.c_str(), X_OK) == 0)
            return runProgram(candidate, arguments, environment, workingDirectory);
        start = end + 1;
    }
    throw std::runtime_error(tool + " is not installed");
}

fs::path mkgmapBuild(const std::vector<std::string>& osmTexts,
                     const std::vector<std::string>& options) {
    // Kept until the test program ends, so each map is built once for all tests.
    static std::mutex lock;
    static std::vector<std::unique_ptr<testkit::TempFolder>> folders;
    fs::path folder;
    {
        // The lock guards only the list, so builds themselves may overlap. Each call adds a folder
        // and builds afresh; reuse comes from callers that keep the result, as mkgmapMap() does.
        const std::lock_guard held(lock);
        folders.push_back(std::make_unique<testkit::TempFolder>("pw-cli-mkgmap"));
        folder = folders.back()->path();
    }
    std::vector<std::string> arguments = options;
    for (size_t i = 0; i < osmTexts.size(); ++i) {
        const std::string name = "t" + std::to_string(i) + ".osm";
        put(folder / name, osmTexts[i]);
        arguments.push_back(name);
    }
    const RunResult built = runTool("mkgmap", arguments, folder);
    if (built.status != 0) throw std::runtime_error("mkgmap failed: " + built.out + built.err);
    return folder;
}

const fs::path& mkgmapMap() {
    // A static initializer runs once even with several threads. If it throws, nothing is stored
    // and the next call tries again.
    static const fs::path map = [] {
        const fs::path folder = mkgmapBuild(
            {R"(<?xml version="1.0" encoding="UTF-8"?>
<osm version="0.6" generator="test">
  <node id="1" lat="46.948" lon="7.447" version="1"/>
  <node id="2" lat="46.958" lon="7.457" version="1"/>
  <node id="3" lat="46.962" lon="7.441" version="1"/>
  <way id="10" version="1"><nd ref="1"/><nd ref="2"/><nd ref="3"/><tag k="highway" v="primary"/><tag k="name" v="Teststrasse"/></way>
</osm>
)"},
            {"--gmapsupp", std::string("--description=") + mkgmapMapTitle, "--mapname=12345678"});
        if (!fs::exists(folder / "gmapsupp.img"))
            throw std::runtime_error("mkgmap made no gmapsupp.img");
        return folder / "gmapsupp.img";
    }();
    return map;
}

std::string usageError() {
    static const std::string text = [] {
        Sandbox sandbox;
        return "error: " + sandbox.run({"--help"}).out;
    }();
    return text;
}

}  // namespace pathwright::clitest
