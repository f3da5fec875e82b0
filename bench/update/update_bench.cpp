// SPDX-License-Identifier: GPL-3.0-or-later
// Each phase of an update in place against the tool a person would use for it, on a 200 MB
// archive from a loopback server: the download (curl), the signature check (minisign -V), the
// unpacking (bsdtar -x) and the copy beside the old one (cp -a). The last benchmark runs a
// whole fetch off the main thread and reports the longest the main thread's event loop waited.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <thread>

#include "support/settings.h"
#include "testkit/update_server.h"
#include "update/app_swap.h"
#include "update/http_get.h"
#include "update/signature.h"
#include "update/unpack.h"
#include "update/updater.h"

namespace {
namespace fs = std::filesystem;
using namespace pathwright;

// Single quotes keep spaces in a path from splitting the shell word. The path itself must hold no
// single quote, since nothing is escaped here.
std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }

// Goes through the shell and takes a nonzero status as fatal, so a tool that is not installed ends
// the whole run instead of being timed as a very fast one.
void run(const std::string& command) {
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "failed: %s\n", command.c_str());
        std::abort();
    }
}

// Everything the benchmarks share: the unpacked app, its zip in a served folder, the signature
// beside that zip and the key to check it. The constructor's steps build on each other, since the
// zip needs the app and the signature needs both the zip and the key pair.
struct Fixture {
    fs::path root;
    fs::path app;  // the unpacked new copy
    fs::path archive;
    std::string signature;
    std::optional<kit::SigningKey> key;
    // Held by pointer so that it can start once its folder is filled and stop before that folder
    // is removed.
    std::unique_ptr<testkit::UpdateServer> server;

    Fixture() {
        std::string pattern =
            (fs::temp_directory_path() / "pathwright-bench-update-XXXXXX").string();
        // mkdtemp replaces the X's in the buffer it is given, so afterwards the pattern is the
        // real folder name.
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        root = pattern;
        // Nothing of the user's own settings, cache or Trash is touched.
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "HOME"})
            ::setenv(name, (root / name).c_str(), 1);
        app = root / "new" / "Pathwright.app";
        fs::create_directories(app / "bin");
        fs::create_directories(app / "lib");
        std::ofstream(app / "Info.json")
            << R"({"identifier": "com.pathwright.mac", "version": "9.9", "architecture": ")"
            << kit::Updater::architecture() << "\"}";
        std::ofstream(app / "bin" / "pathwright") << "#!/bin/sh\nexit 0\n";
        // A file written through a stream has no execute bit; this gives its owner read, write and
        // execute.
        fs::permissions(app / "bin" / "pathwright", fs::perms::owner_all);
        // Random bytes, so the archive stays as large as what it holds.
        std::mt19937_64 random(7);
        // A block is 65,536 words of 8 bytes, or 524,288 bytes. 100 blocks make a file of
        // 52,428,800 bytes, and four files make 209,715,200. The generator's fixed seed gives the
        // same bytes on every run.
        for (int file = 0; file < 4; ++file) {
            std::ofstream out(app / "lib" / ("lib" + std::to_string(file) + ".so"),
                              std::ios::binary);
            std::vector<std::uint64_t> block(1 << 16);
            for (int i = 0; i < 100; ++i) {
                for (auto& word : block) word = random();
                out.write(reinterpret_cast<const char*>(block.data()),
                          static_cast<std::streamsize>(block.size() * sizeof block[0]));
            }
        }
        fs::create_directories(root / "site");
        archive = root / "site" / "u.zip";
        // With -a bsdtar picks the zip format from the file name, and -C makes the entries start
        // at Pathwright.app rather than at the temporary folder.
        run("bsdtar -a -cf " + quoted(archive) + " -C " + quoted(root / "new") + " Pathwright.app");
        // -W makes a key without a password, so neither this command nor the signing below stops
        // to ask for one.
        run("minisign -G -W -p " + quoted(root / "k.pub") + " -s " + quoted(root / "k.sec") +
            " >/dev/null");
        // minisign writes u.zip.minisig beside the archive, where its own check later looks for it
        // by default.
        run("minisign -S -s " + quoted(root / "k.sec") + " -m " + quoted(archive) + " >/dev/null");
        std::ifstream sig(archive.string() + ".minisig");
        signature.assign(std::istreambuf_iterator<char>(sig), std::istreambuf_iterator<char>());
        std::ifstream pub(root / "k.pub");
        const std::string keyText((std::istreambuf_iterator<char>(pub)),
                                  std::istreambuf_iterator<char>());
        // The same key text is parsed for the direct signature check and stored as a setting. The
        // environment was redirected above, before the settings are touched here.
        key = kit::SigningKey::parse(keyText);
        (void)kit::Settings::shared().set("updatePublicKey", keyText);
        server = std::make_unique<testkit::UpdateServer>(root / "site");
    }
    ~Fixture() {
        // Members are destroyed only after this body ends, so without the explicit reset the
        // server would still be running while its folder is removed.
        server.reset();
        std::error_code error;
        // The overload with an error code does not throw on a failed removal; an exception leaving
        // a destructor would end the program.
        fs::remove_all(root, error);
    }
};

// Built on the first call and kept until exit. The benchmarks call it before their timed loop, so
// making the 200 MB archive is not part of any measured time.
Fixture& fixture() {
    static Fixture made;
    return made;
}

// Makes the one application object Qt allows, unless there is one already. It keeps a reference to
// argc and uses argv for its whole life, which is why these are static too.
void needApplication() {
    if (QCoreApplication::instance()) return;
    static int argc = 1;
    static char name[] = "bench_update";
    static char* argv[] = {name, nullptr};
    static QCoreApplication application(argc, argv);
}

void downloadOurs(benchmark::State& state) {
    needApplication();
    auto& f = fixture();
    for (auto _ : state) {
        kit::HttpRequest get;
        get.url = f.server->url("/u.zip");
        get.file = f.root / "got.zip";
        const auto answer = kit::httpGet(get);
        if (answer.error || answer.status != 200) state.SkipWithError("the download failed");
    }
    // Lets the library report bytes per second beside the time, from the archive's size times the
    // number of rounds.
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(fs::file_size(f.archive)));
}
// Wall-clock time is what compares fairly here, because the CPU time of a child process such as
// curl is not counted for this thread. The fixed count keeps the library from choosing its own
// number of 200 MB rounds.
BENCHMARK(downloadOurs)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Each round starts a shell and a new curl, so their start-up is part of the time.
void downloadCurl(benchmark::State& state) {
    auto& f = fixture();
    for (auto _ : state)
        run("curl -s -o " + quoted(f.root / "curl.zip") + " " + f.server->url("/u.zip"));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(fs::file_size(f.archive)));
}
BENCHMARK(downloadCurl)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The signature text and the parsed key are already in memory, so a round covers the check of the
// archive alone.
void signatureOurs(benchmark::State& state) {
    auto& f = fixture();
    for (auto _ : state)
        if (!kit::checkSignature(f.archive, f.signature, *f.key))
            state.SkipWithError("bad signature");
}
BENCHMARK(signatureOurs)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Reads the key file, and the signature beside the archive, anew in each round.
void signatureMinisign(benchmark::State& state) {
    auto& f = fixture();
    for (auto _ : state)
        run("minisign -V -q -p " + quoted(f.root / "k.pub") + " -m " + quoted(f.archive));
}
BENCHMARK(signatureMinisign)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void unpackOurs(benchmark::State& state) {
    auto& f = fixture();
    for (auto _ : state) {
        // Clearing the last round's result is timed, here and in the bsdtar case alike, so the two
        // stay comparable. The first round finds nothing to remove.
        fs::remove_all(f.root / "ours");
        if (!kit::unpackArchive(f.archive, f.root / "ours")) state.SkipWithError("unpack failed");
    }
}
BENCHMARK(unpackOurs)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void unpackBsdtar(benchmark::State& state) {
    auto& f = fixture();
    for (auto _ : state) {
        fs::remove_all(f.root / "bsdtar");
        // bsdtar changes into the folder given with -C, so it must exist beforehand.
        fs::create_directories(f.root / "bsdtar");
        run("bsdtar -xf " + quoted(f.archive) + " -C " + quoted(f.root / "bsdtar"));
    }
}
BENCHMARK(unpackBsdtar)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The swap's copy syncs every file, as a copy that must survive a power cut does; cp -a is
// followed by a sync of the same files to compare like with like.
void copyOurs(benchmark::State& state) {
    auto& f = fixture();
    const fs::path place = f.root / "place";
    for (auto _ : state) {
        // Emptied each round, so the install finds no earlier copy at its target.
        fs::remove_all(place);
        fs::create_directories(place);
        const auto done = kit::AppSwap::install(f.app, place / "Pathwright.app",
                                                kit::DeviceLog::silent(), "bench", true);
        if (!done) state.SkipWithError("the copy failed");
    }
}
BENCHMARK(copyOurs)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void copyCp(benchmark::State& state) {
    auto& f = fixture();
    const fs::path place = f.root / "cp";
    for (auto _ : state) {
        fs::remove_all(place);
        fs::create_directories(place);
        // The && puts copy and flush into one timed command, and a failure of either stops the
        // run.
        run("cp -a " + quoted(f.app) + " " + quoted(place / "Pathwright.app") + " && sync -f " +
            quoted(place / "Pathwright.app"));
    }
}
BENCHMARK(copyCp)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The longest gap between two ticks of a 1 ms timer on the main thread's event loop while
// `work` runs on a worker thread: what a window would have shown as a stall.
double longestStall(const std::function<bool()>& work, bool& good) {
    // Written by the worker and read by the timer on the main thread, hence atomic. It is set
    // after the result, so a loop that sees it knows the work has ended.
    std::atomic<bool> done{false};
    std::thread worker([&] {
        good = work();
        done = true;
    });
    QEventLoop loop;
    QTimer tick;
    QElapsedTimer since;
    qint64 longest = 0;
    since.start();
    QObject::connect(&tick, &QTimer::timeout, [&] {
        // restart returns the milliseconds since the last tick and starts counting again. Ticks at
        // 1, 2, 40 and 41 ms give gaps of 1, 1, 38 and 1, so the longest is 38. The gap is taken
        // before the test for the end, so the last one counts too.
        longest = std::max(longest, since.restart());
        if (done) loop.quit();
    });
    tick.start(1);
    loop.exec();
    // The worker uses this function's locals and the caller's result by reference, so it must have
    // ended before the return.
    worker.join();
    return static_cast<double>(longest);
}

void mainThreadStall(benchmark::State& state) {
    needApplication();
    auto& f = fixture();
    double longest = 0;
    for (auto _ : state) {
        bool good = false;
        longest = std::max(longest, longestStall(
                                        [&] {
                                            auto fetched =
                                                kit::Updater::fetch(f.server->url("/u.zip"), {});
                                            // The scratch folder is left to the caller after a
                                            // successful fetch. Removing it on the worker keeps
                                            // that deletion off the event loop being measured.
                                            if (fetched) fs::remove_all(fetched->scratch);
                                            return fetched.hasValue();
                                        },
                                        good));
        if (!good) state.SkipWithError("the fetch failed");
    }
    // The worst gap over all rounds, not an average. The benchmark's own time is that of the whole
    // fetch.
    state.counters["longestStallMs"] = longest;
}
BENCHMARK(mainThreadStall)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The same timer while the tools do the same work, for the stall the machine itself causes.
void mainThreadStallTools(benchmark::State& state) {
    needApplication();
    auto& f = fixture();
    double longest = 0;
    for (auto _ : state) {
        bool good = false;
        longest = std::max(
            longest,
            longestStall(
                [&] {
                    fs::remove_all(f.root / "tools");
                    fs::create_directories(f.root / "tools");
                    // Calls the shell directly rather than through run, so a failed step comes
                    // back as false and is reported as this benchmark's error. The && chain stops
                    // at the first tool that fails.
                    return std::system(("curl -s -o " + quoted(f.root / "tools" / "u.zip") + " " +
                                        f.server->url("/u.zip") + " && minisign -V -q -p " +
                                        quoted(f.root / "k.pub") + " -m " + quoted(f.archive) +
                                        " && bsdtar -xf " + quoted(f.root / "tools" / "u.zip") +
                                        " -C " + quoted(f.root / "tools"))
                                           .c_str()) == 0;
                },
                good));
        if (!good) state.SkipWithError("the tools failed");
    }
    // Carries the same counter name as the case above, so the two results can be read side by
    // side.
    state.counters["longestStallMs"] = longest;
}
BENCHMARK(mainThreadStallTools)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
