// SPDX-License-Identifier: GPL-3.0-or-later
// Routing on a 4-tile map of 40,000 nodes built by mkgmap from a generated street grid, on
// generated road networks of 10,000, 100,000 and 2 million nodes (road_network.h) cut into tiles
// of 100,000 nodes by mkgmap-splitter, and on the real maps of Andorra, as one tile and as 7,
// and of Krems (OpenStreetMap data, under the ODbL): the first route (open and
// route) and repeat routes on an opened map, against routino-router's whole query (process,
// database and route) on the same roads in the same run; and the first route's peak memory as
// a process of its own beside routino-router's: the router alone (routeMemory, a program that
// links only the router), and the program's `--route` a person runs (commandMemory).
#include "route_bench.h"

#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "gpx/process_run.h"
#include "road_network.h"
#include "route/road_map.h"
#include "testkit/mkgmap_map.h"
#include "testkit/peers.h"
#include "testkit/routino.h"

namespace {

namespace fs = std::filesystem;
using namespace pathwright::roads;

constexpr int kSide = 200;   // nodes per side: 40,000 in all
constexpr int kSplit = 100;  // the row and column the tiles share
constexpr double kNorth = 46.0, kWest = 7.0, kSpacing = 100.0;

double latOf(double row) { return kNorth - row * kSpacing / 111195.0; }
double lonOf(double column) {
    return kWest + column * kSpacing / (111195.0 * std::cos(kNorth * M_PI / 180.0));
}
int64_t nodeId(int row, int column) { return 1 + int64_t{row} * 1000 + column; }

// Every tenth street is a primary road and every fifth between them a tertiary one, the rest
// residential, so the fastest route has a choice and mkgmap adds its shortcuts along the main
// roads.
const char* kindOf(int line) {
    return line % 10 == 0 ? "primary" : line % 5 == 0 ? "tertiary" : "residential";
}
// Every seventh residential row is one-way, eastwards and westwards in turn.
std::string onewayOf(int row) {
    if (row % 10 == 0 || row % 5 == 0 || row % 7 != 3) return "";
    return row % 14 == 3 ? "yes" : "-1";
}
// Residential columns 3, 13, 23 ... stop short of the rows 8, 18, 28 ... (dead ends).
bool deadEndAfter(int column, int row) { return column % 10 == 3 && row % 10 == 7; }

// The OSM of rows first..last and columns first..last; with a tile, the file's bounds end on the
// shared row and column, so mkgmap marks the nodes there as boundary nodes.
std::string gridOsm(int firstRow, int lastRow, int firstColumn, int lastColumn, bool tile) {
    std::string out = "<?xml version='1.0' encoding='UTF-8'?>\n<osm version='0.6'>\n";
    const double margin = 0.001;
    if (tile) {
        const double south = lastRow == kSide - 1 ? latOf(lastRow) - margin : latOf(lastRow);
        const double north = firstRow == 0 ? latOf(firstRow) + margin : latOf(firstRow);
        const double west = firstColumn == 0 ? lonOf(firstColumn) - margin : lonOf(firstColumn);
        const double east =
            lastColumn == kSide - 1 ? lonOf(lastColumn) + margin : lonOf(lastColumn);
        out += fmt::format(
            "<bounds minlat='{:.10f}' minlon='{:.10f}' maxlat='{:.10f}' "
            "maxlon='{:.10f}'/>\n",
            south, west, north, east);
    }
    for (int r = firstRow; r <= lastRow; ++r)
        for (int c = firstColumn; c <= lastColumn; ++c)
            out += fmt::format("<node id='{}' version='1' lat='{:.10f}' lon='{:.10f}'/>\n",
                               nodeId(r, c), latOf(r), lonOf(c));
    int64_t way = 1000000;
    auto addWay = [&](const std::vector<int64_t>& nodes, int line, const std::string& name,
                      const std::string& oneway) {
        if (nodes.size() < 2) return;
        out += fmt::format("<way id='{}' version='1'>", way++);
        for (int64_t n : nodes) out += fmt::format("<nd ref='{}'/>", n);
        out += fmt::format("<tag k='highway' v='{}'/><tag k='name' v='{}'/>", kindOf(line), name);
        if (!oneway.empty()) out += fmt::format("<tag k='oneway' v='{}'/>", oneway);
        out += "</way>\n";
    };
    for (int r = firstRow; r <= lastRow; ++r) {
        std::vector<int64_t> nodes;
        for (int c = firstColumn; c <= lastColumn; ++c) nodes.push_back(nodeId(r, c));
        addWay(nodes, r, fmt::format("Row {}", r), onewayOf(r));
    }
    for (int c = firstColumn; c <= lastColumn; ++c) {
        std::vector<int64_t> nodes;
        for (int r = firstRow; r <= lastRow; ++r) {
            nodes.push_back(nodeId(r, c));
            if (deadEndAfter(c, r) && r < lastRow) {
                addWay(nodes, c, fmt::format("Column {}", c), "");
                nodes.clear();
            }
        }
        addWay(nodes, c, fmt::format("Column {}", c), "");
    }
    return out + "</osm>\n";
}

struct Built {
    fs::path img;
    fs::path routino;  // the planetsplitter database, empty without routino
};

const Built& grid() {
    static const Built b = [] {
        Built out;
        std::vector<std::string> tiles;
        for (int tr = 0; tr < 2; ++tr)
            for (int tc = 0; tc < 2; ++tc)
                tiles.push_back(gridOsm(tr * kSplit, tr == 0 ? kSplit : kSide - 1, tc * kSplit,
                                        tc == 0 ? kSplit : kSide - 1, true));
        auto folder = pathwright::testkit::mkgmapMap(tiles, {"--gmapsupp"});
        if (!folder) return out;
        out.img = *folder / "gmapsupp.img";
        if (!pathwright::testkit::routinoAvailable()) return out;
        auto database = pathwright::testkit::routinoDatabaseOfText(
            folder->parent_path(), gridOsm(0, kSide - 1, 0, kSide - 1, false));
        if (database) out.routino = *database;
        return out;
    }();
    return b;
}

const Built& andorra() {
    static const Built b = [] {
        Built out;
        auto osm = pathwright::testkit::osmExtract("andorra.osm.pbf");
        if (!osm) return out;
        auto folder = pathwright::testkit::mkgmapMapOfFile(*osm, {"--gmapsupp"});
        if (!folder) return out;
        out.img = *folder / "gmapsupp.img";
        if (!pathwright::testkit::routinoAvailable()) return out;
        auto database = pathwright::testkit::routinoDatabase(folder->parent_path(), *osm);
        if (database) out.routino = *database;
        return out;
    }();
    return b;
}

// A real extract as one tile, or cut into tiles of `tileNodes` nodes.
Built extractMap(const char* name, int tileNodes) {
    Built out;
    auto osm = pathwright::testkit::osmExtract(name);
    if (!osm) return out;
    auto folder = pathwright::testkit::mkgmapMapOfFile(*osm, {"--gmapsupp"}, tileNodes);
    if (!folder) return out;
    out.img = *folder / "gmapsupp.img";
    if (!pathwright::testkit::routinoAvailable()) return out;
    auto database = pathwright::testkit::routinoDatabase(folder->parent_path(), *osm);
    if (database) out.routino = *database;
    return out;
}

const Built& andorraTiles() {
    static const Built b = extractMap("andorra.osm.pbf", 12000);
    return b;
}

const Built& krems() {
    static const Built b = extractMap("krems.osm.gz", 0);
    return b;
}

// Where the generated networks' OSM files are kept between runs, outside the source tree: the
// maps' cache (PW_MKGMAP_CACHE) or the user's cache folder.
fs::path networkCache() {
    if (const char* shared = std::getenv("PW_MKGMAP_CACHE"); shared != nullptr && shared[0] == '/')
        return fs::path(shared) / "road-networks";
    if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache != nullptr && cache[0] == '/')
        return fs::path(cache) / "pathwright-bench";
    const char* home = std::getenv("HOME");
    return fs::path(home != nullptr ? home : "/tmp") / ".cache" / "pathwright-bench";
}

std::map<size_t, size_t>& networkNodes() {
    static std::map<size_t, size_t> counts;
    return counts;
}

// The network of about `nodes` nodes, written once, cut into tiles of 100,000 nodes by
// mkgmap-splitter and built by mkgmap, with Routino's database of the same OSM.
Built networkMap(size_t nodes) {
    Built out;
    std::error_code error;
    const fs::path folder = networkCache();
    fs::create_directories(folder, error);
    const fs::path osm = folder / fmt::format("network-{}.osm", nodes);
    const fs::path count = folder / fmt::format("network-{}.nodes", nodes);
    if (!fs::exists(count, error)) {
        const fs::path partial = folder / fmt::format("network-{}.osm.{}", nodes, ::getpid());
        const size_t written = pathwright::bench::writeRoadNetwork(partial, nodes);
        fs::rename(partial, osm, error);
        std::ofstream(count) << written << '\n';
    }
    size_t written = 0;
    std::ifstream(count) >> written;
    networkNodes()[nodes] = written;
    auto built = pathwright::testkit::mkgmapMapOfFile(osm, {"--gmapsupp"}, 100000);
    if (!built) return out;
    out.img = *built / "gmapsupp.img";
    if (!pathwright::testkit::routinoAvailable()) return out;
    auto database = pathwright::testkit::routinoDatabase(built->parent_path(), osm);
    if (database) out.routino = *database;
    return out;
}

template <size_t kNodes>
const Built& network() {
    static const Built b = networkMap(kNodes);
    return b;
}

struct Pair {
    const char* name;
    const Built& (*map)();
    double fromLat, fromLon, toLat, toLon;
};

Pair onGrid(const char* name, double fromRow, double fromColumn, double toRow, double toColumn) {
    return {name, grid, latOf(fromRow), lonOf(fromColumn), latOf(toRow), lonOf(toColumn)};
}

// On a generated network: within the first town (short, about 3 km), from it to the town three
// along and three down (mid, about 65 km; to the last where the lattice is smaller), and from
// corner to corner (long: 640 km on 2 million nodes).
template <size_t kNodes>
std::vector<Pair> onNetwork(const char* shortName, const char* midName, const char* longName) {
    const pathwright::bench::NetworkShape shape = pathwright::bench::networkShape(kNodes);
    const double block = pathwright::bench::townHalfMetres() / 8 / 111195.0;  // degrees
    const double far = static_cast<double>(shape.side - 1);
    const double mid = std::min(3.0, far);
    const double c = std::cos(shape.north * M_PI / 180);
    auto in = [&](double row, double column, double south, double east) {
        return std::pair{shape.latOf(row) - south * block, shape.lonOf(column) + east * block / c};
    };
    auto pair = [&](const char* name, std::pair<double, double> a, std::pair<double, double> b) {
        return Pair{name, network<kNodes>, a.first, a.second, b.first, b.second};
    };
    return {pair(shortName, in(0, 0, -5.5, -6.3), in(0, 0, 5.6, 4.4)),
            pair(midName, in(0, 0, 1.5, 2.5), in(mid, mid, -2.5, -1.5)),
            pair(longName, in(0, 0, -6.5, -6.5), in(far, far, 6.5, 6.5))};
}

// A leg of about 10 km on the 2-million-node network, from the first town towards the next one
// east, for the planner's new leg on a map already open.
Pair tenKilometres() {
    const pathwright::bench::NetworkShape shape = pathwright::bench::networkShape(2000000);
    const double block = pathwright::bench::townHalfMetres() / 8 / 111195.0;
    const double c = std::cos(shape.north * M_PI / 180);
    const double lat = shape.latOf(0) - 1.5 * block, lon = shape.lonOf(0) + 2.5 * block / c;
    return {"net2mTen", network<2000000>, lat, lon, shape.latOf(0), lon + 10000 / 111195.0 / c};
}

// On the grid across all four tiles, across two, and inside one; across Andorra, from the
// capital to the east, and within one town, as one tile and as 7; within Krems; and the short,
// mid and long pairs of each generated network.
const std::vector<Pair>& pairs() {
    static const std::vector<Pair> all = [] {
        std::vector<Pair> out = {
            onGrid("corners", 5, 5.5, 194, 193.5),
            onGrid("twoTiles", 40, 20.5, 160, 60.5),
            onGrid("oneTile", 20, 20.5, 80, 70.5),
            {"andorraAcross", andorra, 42.5615716, 1.4965010, 42.5384188, 1.5874171},
            {"andorraTown", andorra, 42.5108027, 1.5330648, 42.5092149, 1.5303612},
            {"andorraTilesAcross", andorraTiles, 42.5615716, 1.4965010, 42.5384188, 1.5874171},
            {"andorraTilesTown", andorraTiles, 42.5108027, 1.5330648, 42.5092149, 1.5303612},
            {"kremsTown", krems, 48.4083960, 15.6141410, 48.4101575, 15.6038639},
        };
        out.push_back(tenKilometres());
        for (auto more : {onNetwork<10000>("net10kShort", "net10kMid", "net10kLong"),
                          onNetwork<100000>("net100kShort", "net100kMid", "net100kLong"),
                          onNetwork<2000000>("net2mShort", "net2mMid", "net2mLong")})
            out.insert(out.end(), more.begin(), more.end());
        return out;
    }();
    return all;
}

std::vector<std::string> routinoArguments(const Pair& p, bool output) {
    auto number = [](double value) { return fmt::format("{:.9f}", value); };
    std::vector<std::string> args = {"--dir=" + p.map().routino.string(),
                                     "--profiles=/usr/share/routino/profiles.xml",
                                     "--translations=/usr/share/routino/translations.xml",
                                     "--profile=motorcar",
                                     "--quickest",
                                     "--quiet",
                                     "--lat1=" + number(p.fromLat),
                                     "--lon1=" + number(p.fromLon),
                                     "--lat2=" + number(p.toLat),
                                     "--lon2=" + number(p.toLon)};
    if (output) {
        args.push_back("--output-text-all");
        args.push_back("--output-stdout");
    } else {
        args.push_back("--output-none");
    }
    return args;
}

// Routino's route length: the sum of the segment lengths it prints, in kilometres.
double routinoMetres(const Pair& p) {
    const auto run = pathwright::testkit::runPeer("routino-router", routinoArguments(p, true));
    if (!run.ok()) return 0;
    double km = 0;
    size_t start = 0;
    while (start < run.out.size()) {
        size_t end = run.out.find('\n', start);
        if (end == std::string::npos) end = run.out.size();
        const std::string line = run.out.substr(start, end - start);
        start = end + 1;
        if (line.empty() || line[0] == '#') continue;
        double lat = 0, lon = 0, segment = 0;
        char node[64], type[64];
        if (std::sscanf(line.c_str(), "%lf %lf %63s %63s %lf", &lat, &lon, node, type, &segment) ==
            5)
            km += segment;
    }
    return km * 1000;
}

bool routeOn(RoadMap& map, const Pair& p, benchmark::State& state, double& metres) {
    auto leg = map.route(p.fromLat, p.fromLon, p.toLat, p.toLon);
    if (!std::holds_alternative<Leg>(leg)) {
        state.SkipWithError(textOf(std::get<NoRoute>(leg)));
        return false;
    }
    metres = std::get<Leg>(leg).metres;
    return true;
}

void firstRoute(benchmark::State& state, const Pair& p) {
    if (p.map().img.empty()) return state.SkipWithError("mkgmap could not build the map");
    double metres = 0;
    for (auto _ : state) {
        auto map = RoadMap::open(p.map().img);
        if (!map) return state.SkipWithError(map.error().text().c_str());
        if (!routeOn(*map, p, state, metres)) return;
    }
    state.counters["metres"] = metres;
}

void repeatRoute(benchmark::State& state, const Pair& p) {
    if (p.map().img.empty()) return state.SkipWithError("mkgmap could not build the map");
    auto map = RoadMap::open(p.map().img);
    if (!map) return state.SkipWithError(map.error().text().c_str());
    double metres = 0;
    if (!routeOn(*map, p, state, metres)) return;
    for (auto _ : state)
        if (!routeOn(*map, p, state, metres)) return;
    state.counters["metres"] = metres;
    state.counters["nodes"] = static_cast<double>(map->graph().positions.size());
}

// A new leg in the window's planner: the map open and a first leg routed on it (within the
// first town), then a leg it has not routed yet.
void newLeg(benchmark::State& state, const Pair& p) {
    if (p.map().img.empty()) return state.SkipWithError("mkgmap could not build the map");
    const Pair& before = pairs()[0];
    double metres = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::optional<RoadMap> map;
        if (auto opened = RoadMap::open(p.map().img); opened)
            map.emplace(std::move(*opened));
        else
            return state.SkipWithError(opened.error().text().c_str());
        const Pair* first = &before;
        for (const Pair& other : pairs())
            if (other.map == p.map && std::string_view(other.name).ends_with("Short"))
                first = &other;
        if (!routeOn(*map, *first, state, metres)) return;
        state.ResumeTiming();
        if (!routeOn(*map, p, state, metres)) return;
        state.PauseTiming();
        map.reset();
        state.ResumeTiming();
    }
    state.counters["metres"] = metres;
}

void routinoQuery(benchmark::State& state, const Pair& p) {
    if (p.map().routino.empty()) return state.SkipWithError("routino is not installed");
    const std::vector<std::string> args = routinoArguments(p, false);
    // The router runs as a child, so its CPU time is the children's, taken around the loop.
    const double before = pathwright::testkit::childCpuSeconds();
    for (auto _ : state) {
        const auto run = pathwright::testkit::runPeer("routino-router", args);
        if (!run.ok()) return state.SkipWithError(run.output().c_str());
    }
    state.counters["childCpuMs"] = (pathwright::testkit::childCpuSeconds() - before) * 1000 /
                                   static_cast<double>(state.iterations());
    state.counters["metres"] = routinoMetres(p);
}

std::string quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// The first route in a fresh process of the router alone (first_route.cpp), so its peak is the
// first route's own; against routino-router's whole query.
void routeMemory(benchmark::State& state, const Pair& p) {
    if (p.map().img.empty()) return state.SkipWithError("mkgmap could not build the map");
    if (p.map().routino.empty()) return state.SkipWithError("routino is not installed");
    const std::string ours =
        fmt::format("{} {} {:.9f} {:.9f} {:.9f} {:.9f}", quoted(PW_FIRST_ROUTE),
                    quoted(p.map().img.string()), p.fromLat, p.fromLon, p.toLat, p.toLon);
    std::string peer = "routino-router";
    for (const std::string& arg : routinoArguments(p, false)) peer += " " + quoted(arg);
    pathwright::bench::compareProcesses(state, ours, peer);
}

#ifdef PW_PROGRAM
// The same route as a person asks for it: the program's own `--route`, which opens the map
// through the C interface on the command line's Qt Core and kit, against the same Routino query.
void commandMemory(benchmark::State& state, const Pair& p) {
    if (p.map().img.empty()) return state.SkipWithError("mkgmap could not build the map");
    if (p.map().routino.empty()) return state.SkipWithError("routino is not installed");
    static const fs::path home = [] {
        char name[] = "/tmp/pathwright-bench-roads-XXXXXX";
        const char* made = ::mkdtemp(name);
        return made == nullptr ? fs::path() : fs::path(made);
    }();
    if (home.empty()) return state.SkipWithError("no scratch folder");
    const std::string ours = fmt::format(
        "env XDG_DATA_HOME={0}/data XDG_CONFIG_HOME={0}/config XDG_STATE_HOME={0}/state "
        "XDG_RUNTIME_DIR={0}/run {1} --route {2} {3:.9f},{4:.9f} {5:.9f},{6:.9f}",
        quoted(home.string()), quoted(PW_PROGRAM), quoted(p.map().img.string()), p.fromLat,
        p.fromLon, p.toLat, p.toLon);
    std::string peer = "routino-router";
    for (const std::string& arg : routinoArguments(p, false)) peer += " " + quoted(arg);
    pathwright::bench::compareProcesses(state, ours, peer);
}
#endif

const bool registered = [] {
    for (const Pair& p : pairs()) {
        // Tiles are decoded on several threads, so the CPU column counts them all.
        benchmark::RegisterBenchmark(fmt::format("routeFirst/{}", p.name).c_str(), firstRoute, p)
            ->Unit(benchmark::kMillisecond)
            ->MeasureProcessCPUTime()
            ->UseRealTime();
        benchmark::RegisterBenchmark(fmt::format("routeRepeat/{}", p.name).c_str(), repeatRoute, p)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        // The planner's new legs: about 10 km, and across the map.
        if (std::strcmp(p.name, "net2mTen") == 0 || std::strcmp(p.name, "net2mLong") == 0)
            benchmark::RegisterBenchmark(fmt::format("routeNewLeg/{}", p.name).c_str(), newLeg, p)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
        benchmark::RegisterBenchmark(fmt::format("routinoQuery/{}", p.name).c_str(), routinoQuery,
                                     p)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark(fmt::format("routeMemory/{}", p.name).c_str(), routeMemory, p)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(3)
            ->UseManualTime();
#ifdef PW_PROGRAM
        benchmark::RegisterBenchmark(fmt::format("commandMemory/{}", p.name).c_str(), commandMemory,
                                     p)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(3)
            ->UseManualTime();
#endif
    }
    return true;
}();

}  // namespace

namespace pathwright::bench {

int commandsProcess(int argc, char** argv) {
    // The pairs named after --commands, or all of them.
    auto wanted = [&](const char* name) {
        if (argc <= 2) return true;
        for (int i = 2; i < argc; ++i)
            if (std::strcmp(argv[i], name) == 0) return true;
        return false;
    };
    for (const Pair& p : pairs()) {
        if (!wanted(p.name)) continue;
        if (p.map().img.empty() || p.map().routino.empty()) return 1;
        std::string peer = "routino-router";
        for (const std::string& arg : routinoArguments(p, false)) peer += " " + ::quoted(arg);
        std::string program;
#ifdef PW_PROGRAM
        program = PW_PROGRAM;
#endif
        fmt::print("{}\t{} --route {} {:.9f},{:.9f} {:.9f},{:.9f}\t{}\n", p.name,
                   program.empty() ? std::string("-") : ::quoted(program),
                   ::quoted(p.map().img.string()), p.fromLat, p.fromLon, p.toLat, p.toLon, peer);
    }
    return 0;
}

int legsProcess(int argc, char** argv) {
    const size_t count = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 160;
    // Each leg a first route, on the map opened anew: the roads near its ends are all it reads.
    const bool fresh = argc > 3 && std::strcmp(argv[3], "--fresh") == 0;
    using Maker = const Built& (*)();
    struct Legs {
        const char* name;
        Maker built;
        double span;  // degrees between a leg's ends at most; 0 for anywhere on the map
    };
    std::vector<Legs> maps = {{"grid", grid, 0}, {"andorra", andorra, 0}};
    // Short legs on the open map, as the planner asks for them.
    if (!fresh) maps.push_back({"net2m", network<2000000>, 0.04});
    if (fresh) {
        maps.push_back({"andorraTiles", andorraTiles, 0});
        maps.push_back({"krems", krems, 0});
        maps.push_back({"net2m", network<2000000>, 0.04});
    }
    for (const auto& [name, built, span] : maps) {
        if (built().img.empty()) return 1;
        auto opened = RoadMap::open(built().img);
        if (!opened) return 1;
        std::optional<RoadMap> map(std::move(*opened));
        const MapBounds b = map->bounds();
        uint64_t state = 35;
        auto next = [&] {
            state = state * 6364136223846793005ULL + 1442695040888963407ULL;
            return static_cast<double>(state >> 11) / 9007199254740992.0;
        };
        for (size_t i = 0; i < count; ++i) {
            double at[4];
            for (int k = 0; k < 4; ++k) {
                const double low = k % 2 == 0 ? b.south : b.west;
                const double high = k % 2 == 0 ? b.north : b.east;
                at[k] = span > 0 && k >= 2
                            ? std::clamp(at[k - 2] + (next() - 0.5) * span, low, high)
                            : low + next() * (high - low);
            }
            for (bool shortest : {false, true}) {
                if (fresh) {
                    map.reset();
                    auto again = RoadMap::open(built().img);
                    if (!again) return 1;
                    map.emplace(std::move(*again));
                }
                auto leg = map->routeBy(shortest, at[0], at[1], at[2], at[3]);
                std::printf("%s %zu %s: ", name, i, shortest ? "shortest" : "fastest");
                if (!std::holds_alternative<Leg>(leg)) {
                    std::printf("%s\n", textOf(std::get<NoRoute>(leg)));
                    continue;
                }
                const Leg& l = std::get<Leg>(leg);
                uint64_t hash = 14695981039346656037ULL;
                for (const LatLon& point : l.line)
                    for (double v : {point.lat, point.lon}) {
                        unsigned char bytes[sizeof v];
                        std::memcpy(bytes, &v, sizeof v);
                        for (unsigned char c : bytes) hash = (hash ^ c) * 1099511628211ULL;
                    }
                std::printf("%a m %a s, %a,%a (%a) to %a,%a (%a), %zu points %016llx\n", l.metres,
                            l.seconds, l.from.lat, l.from.lon, double{l.fromOffRoad}, l.to.lat,
                            l.to.lon, double{l.toOffRoad}, l.line.size(),
                            static_cast<unsigned long long>(hash));
            }
        }
    }
    return 0;
}

RouteRatioReporter::RouteRatioReporter()
    : ConsoleReporter(::isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}

void RouteRatioReporter::ReportRuns(const std::vector<Run>& runs) {
    for (const Run& run : runs) {
        if (run.error_occurred || run.run_type != Run::RT_Iteration) continue;
        const std::string& name = run.run_name.function_name;
        times_[name] = run.GetAdjustedRealTime();
        if (run.counters.count("peer_MiB") != 0)
            for (const auto& [counter, value] : run.counters)
                processes_[name][counter] = value.value;
        // Routino's own CPU time is a counter; ours is the run's CPU time, in seconds.
        if (auto child = run.counters.find("childCpuMs"); child != run.counters.end())
            cpu_[name] = child->second.value / 1000;
        else if (run.iterations > 0)
            cpu_[name] = run.cpu_accumulated_time / static_cast<double>(run.iterations);
    }
    ConsoleReporter::ReportRuns(runs);
}

void RouteRatioReporter::Finalize() {
    ConsoleReporter::Finalize();
    for (const Pair& p : pairs()) {
        auto time = [&](const char* kind) {
            auto found = times_.find(fmt::format("{}/{}", kind, p.name));
            return found == times_.end() ? 0.0 : found->second;
        };
        const double theirs = time("routinoQuery");
        if (theirs <= 0) continue;
        const double first = time("routeFirst"), repeat = time("routeRepeat");
        if (first > 0 && repeat > 0)
            fmt::print("{}: first route {:.2f}x routino-router's query, repeat route {:.3f}x\n",
                       p.name, first / theirs, repeat / theirs);
        if (const double leg = time("routeNewLeg"); leg > 0)
            fmt::print("{}: a new leg on the open map {:.3f}x routino-router's query\n", p.name,
                       leg / theirs);
        auto cpu = [&](const char* kind) {
            auto found = cpu_.find(fmt::format("{}/{}", kind, p.name));
            return found == cpu_.end() ? 0.0 : found->second;
        };
        if (cpu("routinoQuery") > 0 && cpu("routeFirst") > 0)
            fmt::print("{}: first route {:.2f}x routino-router's query by CPU time\n", p.name,
                       cpu("routeFirst") / cpu("routinoQuery"));
        // Whole processes: the router alone and the program's --route, against Routino's.
        for (const char* kind : {"routeMemory", "commandMemory"}) {
            auto found = processes_.find(fmt::format("{}/{}", kind, p.name));
            if (found == processes_.end()) continue;
            auto& c = found->second;
            fmt::print(
                "{}: {} whole process {:.2f} ms against {:.2f} ms ({:.2f}x), peak {:.1f} MiB "
                "against {:.1f} MiB ({:.2f}x)\n",
                p.name, std::strcmp(kind, "routeMemory") == 0 ? "the router alone" : "--route",
                c["ours_s"] * 1000, c["peer_s"] * 1000, c["ratio"], c["ours_MiB"], c["peer_MiB"],
                c["peer_MiB"] > 0 ? c["ours_MiB"] / c["peer_MiB"] : 0.0);
        }
    }
    // How the first route grows with the network, from 10,000 to 2 million nodes: t ~ n^k.
    const auto& nodes = networkNodes();
    const auto small = nodes.find(10000), large = nodes.find(2000000);
    if (small == nodes.end() || large == nodes.end()) return;
    for (const char* kind : {"Short", "Mid", "Long"})
        for (const char* what : {"routeFirst", "routeMemory", "routinoQuery"}) {
            auto time = [&](const char* size) {
                auto found = times_.find(fmt::format("{}/net{}{}", what, size, kind));
                return found == times_.end() ? 0.0 : found->second;
            };
            const double a = time("10k"), b = time("2m");
            if (a <= 0 || b <= 0) continue;
            fmt::print(
                "{} {}: {:.2f} ms on {} nodes, {:.2f} ms on {}, growth exponent {:.2f}\n", what,
                kind, a, small->second, b, large->second,
                std::log(b / a) / std::log(static_cast<double>(large->second) / small->second));
        }
}

}  // namespace pathwright::bench
