// SPDX-License-Identifier: GPL-3.0-or-later
#include "testkit/mkgmap_map.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "testkit/peers.h"
#include "testkit/town_map.h"

extern char** environ;

namespace pathwright::testkit {
namespace {

namespace fs = std::filesystem;

// FNV-1a: stable across runs and builds, unlike std::hash, so the cache survives rebuilds.
std::string hashOf(const std::vector<std::string>& texts, const std::vector<std::string>& options) {
    uint64_t hash = 1469598103934665603ULL;
    auto add = [&](std::string_view part) {
        // The length goes in first so ("ab", "c") and ("a", "bc") hash apart.
        const std::string length = std::to_string(part.size()) + ":";
        for (char c : length) hash = (hash ^ static_cast<uint8_t>(c)) * 1099511628211ULL;
        for (char c : part) hash = (hash ^ static_cast<uint8_t>(c)) * 1099511628211ULL;
    };
    for (const auto& text : texts) add(text);
    add("--");
    for (const auto& option : options) add(option);
    char out[17];
    std::snprintf(out, sizeof out, "%016llx", static_cast<unsigned long long>(hash));
    return out;
}

// Runs the tool in `folder` with its output added to the log file there; true when it exits
// with 0.
bool runIn(const fs::path& folder, std::vector<std::string> all) {
    std::vector<char*> argv;
    for (auto& argument : all) argv.push_back(argument.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    posix_spawn_file_actions_addopen(&actions, 1, "mkgmap.log", O_WRONLY | O_CREAT | O_APPEND,
                                     0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // mkgmap and the splitter are JVMs that run for seconds on small inputs: the full JIT and
    // the parallel collector spend more CPU warming up than they ever win back (about 2x on the
    // test maps, worse on a busy 2-core machine). Options the caller set still come last and win.
    std::vector<std::string> environment;
    std::string javaOptions = "JDK_JAVA_OPTIONS=-XX:TieredStopAtLevel=1 -XX:+UseSerialGC";
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view text = *entry;
        if (text.starts_with("JDK_JAVA_OPTIONS="))
            javaOptions += " " + std::string(text.substr(text.find('=') + 1));
        else
            environment.emplace_back(text);
    }
    environment.push_back(std::move(javaOptions));
    std::vector<char*> envp;
    for (auto& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);

    pid_t child = 0;
    const int failed = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) return false;
    int status = 0;
    while (::waitpid(child, &status, 0) < 0)
        if (errno != EINTR) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool runMkgmap(const fs::path& folder, const std::vector<std::string>& arguments) {
    std::vector<std::string> all = {"mkgmap", "--route", "--net", "--index", "--output-dir=out"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    return runIn(folder, std::move(all));
}

std::string logOf(const fs::path& folder) {
    std::ifstream in(folder / "mkgmap.log");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string bytesOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The folder kept under the build tree for `key`, made by `make` in a temporary folder of the
// cache when it is not there yet; `made` names what must exist in it once complete.
std::optional<fs::path> cached(const std::string& key, const std::string& made,
                               const std::function<bool(const fs::path&)>& make) {
    // One build at a time per process: mkgmap is a JVM of its own and CI has two cores.
    static std::mutex building;
    std::lock_guard lock(building);

    // Trees of one checkout may share one cache (PW_MKGMAP_CACHE): the maps do not depend on the
    // compiler, and each JVM start costs a second or more.
    const char* shared = std::getenv("PW_MKGMAP_CACHE");
    const fs::path cache = shared != nullptr && shared[0] == '/'
                               ? fs::path(shared)
                               : fs::path(PW_BINARY_DIR) / "mkgmap-cache";
    const fs::path done = cache / key;
    std::error_code error;
    if (fs::exists(done / made, error)) return done;

    fs::create_directories(cache, error);
    // Test processes run side by side and often want the same map: one builds it while the
    // others wait for it, rather than each running mkgmap on the same input.
    const int lockFile =
        ::open((cache / (key + ".lock")).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    struct Unlock {
        int fd;
        ~Unlock() {
            if (fd >= 0) ::close(fd);
        }
    } unlock{lockFile};
    if (lockFile >= 0)
        while (::flock(lockFile, LOCK_EX) != 0 && errno == EINTR) {
        }
    if (fs::exists(done / made, error)) return done;

    std::string pattern = (cache / "building-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        ADD_FAILURE() << "mkgmapMap: no temporary folder in " << cache;
        return std::nullopt;
    }
    const fs::path temporary = pattern;
    if (!make(temporary)) {
        ADD_FAILURE() << "mkgmap failed in " << temporary << ":\n" << logOf(temporary);
        return std::nullopt;
    }
    // Whoever renames first wins; a loser's complete copy is simply thrown away.
    if (::rename(temporary.c_str(), done.c_str()) != 0) fs::remove_all(temporary, error);
    if (!fs::exists(done / made, error)) {
        ADD_FAILURE() << "mkgmapMap: " << done << " is not complete";
        return std::nullopt;
    }
    return done;
}

}  // namespace

bool mkgmapAvailable() {
    static const bool available = onPath("java") && onPath("mkgmap");
    return available;
}

std::optional<fs::path> mkgmapMap(const std::vector<std::string>& osmTexts,
                                  const std::vector<std::string>& options) {
    if (!mkgmapAvailable()) return std::nullopt;
    auto folder = cached(hashOf(osmTexts, options), "out", [&](const fs::path& temporary) {
        std::vector<std::string> arguments = options;
        for (size_t i = 0; i < osmTexts.size(); ++i) {
            const std::string name = "input" + std::to_string(i + 1) + ".osm";
            std::ofstream(temporary / name, std::ios::binary) << osmTexts[i];
            arguments.push_back(name);
        }
        return runMkgmap(temporary, arguments);
    });
    if (!folder) return std::nullopt;
    return *folder / "out";
}

bool splitterAvailable() {
    static const bool available = mkgmapAvailable() && onPath("mkgmap-splitter");
    return available;
}

std::optional<fs::path> osmExtract(const std::string& name) {
    // The shared folder lies beside the checkout, or beside the folder of worktrees holding it.
    fs::path above = fs::path(PW_SOURCE_DIR).parent_path();
    for (int level = 0; level < 2; ++level, above = above.parent_path()) {
        const fs::path file = above / "shared/data/osm" / name;
        std::error_code error;
        if (fs::is_regular_file(file, error)) return file;
    }
    return std::nullopt;
}

std::optional<fs::path> mkgmapMapOfFile(const fs::path& osm,
                                        const std::vector<std::string>& options, int tileNodes) {
    if (!mkgmapAvailable() || (tileNodes > 0 && !splitterAvailable())) return std::nullopt;
    const std::string bytes = bytesOf(osm);
    // The file's name stays part of the key: mkgmap reads XML, gzipped XML and PBF by it.
    const std::string key =
        hashOf({bytes, osm.filename().string(), "tiles of " + std::to_string(tileNodes) + " nodes"},
               options);
    auto folder = cached(key, "out", [&](const fs::path& temporary) {
        const fs::path input = temporary / osm.filename();
        std::ofstream(input, std::ios::binary) << bytes;
        std::ofstream(temporary / "NOTICE") << "Made from " << osm.filename().string()
                                            << ": OpenStreetMap data, (c) OpenStreetMap "
                                               "contributors, under the Open Database Licence "
                                               "(ODbL 1.0). The maps here are derived databases "
                                               "under the same licence.\n";
        std::vector<std::string> arguments = options;
        if (tileNodes <= 0) {
            arguments.push_back(input.filename().string());
            return runMkgmap(temporary, arguments);
        }
        if (!runIn(temporary, {"mkgmap-splitter", "--max-nodes=" + std::to_string(tileNodes),
                               "--output-dir=.", input.filename().string()}))
            return false;
        arguments.insert(arguments.end(), {"-c", "template.args"});
        return runMkgmap(temporary, arguments);
    });
    if (!folder) return std::nullopt;
    return *folder / "out";
}

std::optional<fs::path> mkgmapMap(const std::string& osmText,
                                  const std::vector<std::string>& options) {
    return mkgmapMap(std::vector<std::string>{osmText}, options);
}

namespace {

struct Cell {
    char letter;
    size_t row;
    size_t column;
};

std::vector<Cell> cellsOf(std::string_view drawing) {
    std::vector<Cell> cells;
    size_t row = 0, column = 0;
    for (char c : drawing) {
        if (c == '\n') {
            ++row;
            column = 0;
            continue;
        }
        if (std::isalnum(static_cast<unsigned char>(c)) != 0) cells.push_back({c, row, column});
        ++column;
    }
    return cells;
}

std::pair<double, double> placeOf(const Cell& cell, const GridPlace& place) {
    constexpr double kMetresPerDegree = 111195.0;
    const double lat = place.north - cell.row * place.metresPerCell / kMetresPerDegree;
    const double lon = place.west + cell.column * place.metresPerCell /
                                        (kMetresPerDegree * std::cos(place.north * M_PI / 180.0));
    return {lat, lon};
}

std::string escaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '\'':
                out += "&apos;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

}  // namespace

std::optional<std::pair<double, double>> gridPosition(std::string_view drawing, char letter,
                                                      const GridPlace& place) {
    for (const Cell& cell : cellsOf(drawing))
        if (cell.letter == letter) return placeOf(cell, place);
    return std::nullopt;
}

std::string gridOsm(std::string_view drawing, const std::vector<GridWay>& ways,
                    const std::vector<GridRestriction>& restrictions, const GridPlace& place) {
    std::map<char, size_t> ids;
    std::ostringstream osm;
    osm.precision(9);
    osm << "<?xml version='1.0' encoding='UTF-8'?>\n<osm version='0.6' generator='testkit'>\n";
    if (place.bounds && place.bounds->size() == 4) {
        const auto& b = *place.bounds;
        osm << "<bounds minlat='" << b[0] << "' minlon='" << b[1] << "' maxlat='" << b[2]
            << "' maxlon='" << b[3] << "'/>\n";
    }
    for (const Cell& cell : cellsOf(drawing)) {
        if (ids.count(cell.letter) != 0) continue;
        const size_t id = ids.size() + 1;
        ids[cell.letter] = id;
        auto [lat, lon] = placeOf(cell, place);
        osm << "<node id='" << id << "' version='1' lat='" << lat << "' lon='" << lon << "'/>\n";
    }
    for (size_t w = 0; w < ways.size(); ++w) {
        osm << "<way id='" << 1000 + w << "' version='1'>";
        for (char letter : ways[w].nodes) {
            auto found = ids.find(letter);
            if (found == ids.end()) {
                ADD_FAILURE() << "gridOsm: way " << w << " names " << letter
                              << ", which the drawing lacks";
                continue;
            }
            osm << "<nd ref='" << found->second << "'/>";
        }
        for (const auto& [key, value] : ways[w].tags)
            osm << "<tag k='" << escaped(key) << "' v='" << escaped(value) << "'/>";
        osm << "</way>\n";
    }
    for (size_t r = 0; r < restrictions.size(); ++r) {
        const GridRestriction& restriction = restrictions[r];
        osm << "<relation id='" << 5000 + r << "' version='1'><member type='way' ref='"
            << 1000 + restriction.from << "' role='from'/><member type='node' ref='"
            << ids[restriction.via] << "' role='via'/><member type='way' ref='"
            << 1000 + restriction.to << "' role='to'/><tag k='type' v='restriction'/>"
            << "<tag k='restriction' v='" << escaped(restriction.kind) << "'/></relation>\n";
    }
    osm << "</osm>\n";
    return osm.str();
}

}  // namespace pathwright::testkit

namespace pathwright::testkit::town {

std::optional<std::filesystem::path> townMap() {
    return mkgmapMap(townOsm(), {"--gmapsupp", "--gmapi"});
}

}  // namespace pathwright::testkit::town
