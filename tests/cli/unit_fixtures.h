// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "program_run.h"
#include "testkit/fixture_tree.h"
#include "testkit/unit_builders.h"

namespace pathwright::clitest {

namespace fs = std::filesystem;

/// The build a run uses: the real program, or the one on the fake libmtp.
enum class Program { real, fakeMtp };

/// One test's world: fresh home and XDG folders, a working directory, and a fixture system tree
/// (sysfs, proc, mountinfo, /dev, a mount root) that holds no unit until one is added.
class Sandbox {
  public:
    Sandbox();

    const fs::path& root() const { return tree_.root(); }
    /// The working directory of every run.
    fs::path work() const { return root() / "work"; }
    fs::path dataHome() const { return root() / "home" / "data"; }
    /// Where the program keeps the copies of what it deletes from a unit.
    fs::path backups() const { return dataHome() / "Pathwright" / "Backups"; }
    testkit::FixtureTree& system() { return tree_; }

    /// Runs go to the fake-libmtp build with its unit loaded from this folder.
    void useFakeMtp(const fs::path& folder);
    Program program() const { return program_; }
    void useProgram(Program program) { program_ = program; }

    Environment environment() const;
    RunResult run(const std::vector<std::string>& arguments) const;

  private:
    testkit::FixtureTree tree_;
    Program program_ = Program::real;
    std::optional<fs::path> fakeMtp_;
};

using testkit::DriveKind;
using testkit::DriveUnit;

/// Mounts a drive unit of the kind. A card is paired by the unit ID in its own GarminDevice.xml,
/// or, with `cardOnUsb`, by sitting on the unit's Garmin USB device (then a Garmin is on USB and
/// only the fake-libmtp build may run, which finds no MTP unit and falls back to the drives).
DriveUnit addDriveUnit(Sandbox& sandbox, DriveKind kind, bool cardOnUsb = false);

/// The kinds of fake MTP unit.
enum class MtpKind { oneStorage, twoStorages, watch };

/// A fake MTP unit: a Garmin on USB and the fake libmtp's fixture folder, one sub-folder per
/// storage. Files put into the storage folders before a run are on the unit during that run;
/// what a run changes on the unit is gone with the run.
struct MtpUnit {
    MtpKind kind;
    std::string model;
    fs::path folder;
    std::vector<fs::path> storages;     ///< the storage folders, in the unit's order
    std::vector<std::string> names;     ///< the storages' names
    std::vector<std::string> freeText;  ///< each storage's free space as --device writes it
    fs::path gpx;                       ///< the GPX folder on the first storage
    fs::path maps;                      ///< the map folder on the first storage; empty on a watch
    std::string gpxPath;
    std::string mapPath;
    std::string json;  ///< the members of its unit.json
};

MtpUnit addMtpUnit(Sandbox& sandbox, MtpKind kind);

/// Scripts failures of the fake's calls for every later run: the fault objects of unit.json,
/// e.g. {"call": "getFile", "afterBytes": 1000}.
void scriptFaults(const MtpUnit& unit, const std::string& faults);

namespace gpx = testkit::gpx;

/// Files the tests put on units and send: this program's with the stop "Hut" and the route "Alps"
/// of 3 points, Basecamp's with the track "Walk" of 5 points, and one that is no GPX at all.
inline const std::string alps =
    gpx::document(gpx::ownCreator, {gpx::waypoint("Hut"), gpx::route("Alps", 3)});
inline const std::string walk = gpx::document("Basecamp", {gpx::track("Walk", 5)});
inline const std::string broken = "this is no GPX at all\n";

/// Output lines, as lines() splits them.
using Lines = std::vector<std::string>;

/// A case of a command that may name a storage: its arguments after the command, and whether the
/// file is on (or goes to) the card rather than the unit's own memory.
struct StorageCase {
    const char* name;
    DriveKind kind;
    std::vector<std::string> storage;
    bool onCard;
};

/// The command and its arguments followed by the case's storage name, if any.
std::vector<std::string> withStorage(std::vector<std::string> arguments,
                                     const StorageCase& storageCase);

/// Every file below a folder; none when it is not there.
std::vector<fs::path> filesIn(const fs::path& folder);

/// True for standard error holding exactly one "error: " line.
bool oneErrorLine(const std::string& err);

/// A FIT course of the GPX as gpsbabel writes it, made in `scratch`.
std::string gpsbabelFit(const std::string& gpx, const fs::path& scratch);

/// The track points gpsbabel reads from a file in the format ("garmin_fit", "gpx"); -1 when it
/// cannot read it.
int trackPointsRead(const fs::path& file, const std::string& format, const fs::path& scratch);

/// Writes bytes to a file, making its folders.
fs::path put(const fs::path& file, const std::string& bytes);
std::string slurp(const fs::path& file);
/// Every file and folder under a folder, by relative path, with the files' bytes: two equal
/// listings mean nothing was changed there.
std::map<std::string, std::string> contents(const fs::path& folder);

/// The folder where mkgmap built a map from these OSM texts (t0.osm, t1.osm, ...) and options;
/// removed when the test program ends. Throws when mkgmap fails.
fs::path mkgmapBuild(const std::vector<std::string>& osmTexts,
                     const std::vector<std::string>& options);
/// The gmapsupp.img that mkgmap builds from a small map; built once per run of the tests.
const fs::path& mkgmapMap();
/// The map's title, as the map check reads it.
inline constexpr const char* mkgmapMapTitle = "Pathwright CLI Test";

/// Runs a peer tool (gpsbabel, mkgmap) found on PATH.
RunResult runTool(const std::string& tool, const std::vector<std::string>& arguments,
                  const fs::path& workingDirectory);

/// The usage text with "error: " before it, as a usage error prints it.
std::string usageError();

}  // namespace pathwright::clitest
