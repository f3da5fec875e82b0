// SPDX-License-Identifier: GPL-3.0-or-later
// A downloaded map bundle: Info.xml, and the folder it describes. The input is Info.xml's bytes,
// then a NUL, then one line per entry of the folder: "path=bytes" for a file, "path/" for a
// folder, "path|" for a FIFO. Paths lead down only; the bundle is made afresh for each input.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "img_build/bundle_reader.h"

namespace fs = std::filesystem;
using namespace pathwright::core::img_build;

namespace {

// The one folder the bundles are made in, named by the process. libFuzzer ends a timed run
// without running destructors, so each run first removes the folders of runs that have ended.
const fs::path& scratch() {
    static const fs::path made = [] {
        const fs::path temporary = fs::temp_directory_path();
        const std::string prefix = "pw-fuzz-bundle-";
        std::error_code ignored;
        for (const auto& entry : fs::directory_iterator(temporary, ignored)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind(prefix, 0) != 0) continue;
            const long pid = std::strtol(name.c_str() + prefix.size(), nullptr, 10);
            if (pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
                fs::remove_all(entry.path(), ignored);
        }
        const fs::path own = temporary / (prefix + std::to_string(::getpid()));
        fs::create_directories(own, ignored);
        return own;
    }();
    return made;
}

// Only names that stay inside the bundle, a few folders deep.
bool downward(std::string_view path) {
    if (path.empty() || path.size() > 200 || path.front() == '/') return false;
    size_t parts = 0;
    size_t start = 0;
    while (start <= path.size()) {
        const size_t end = std::min(path.find('/', start), path.size());
        const std::string_view part = path.substr(start, end - start);
        if (part == "." || part == ".." || ++parts > 6) return false;
        start = end + 1;
    }
    return true;
}

void makeEntry(const fs::path& bundle, std::string_view line) {
    std::error_code ignored;
    const size_t equals = line.find('=');
    const std::string_view path = line.substr(0, equals);
    if (equals == std::string_view::npos && !path.empty() && path.back() == '/') {
        if (downward(path.substr(0, path.size() - 1)))
            fs::create_directories(bundle / path.substr(0, path.size() - 1), ignored);
        return;
    }
    if (equals == std::string_view::npos && !path.empty() && path.back() == '|') {
        const std::string_view name = path.substr(0, path.size() - 1);
        if (!downward(name)) return;
        fs::create_directories((bundle / name).parent_path(), ignored);
        ::mkfifo((bundle / name).c_str(), 0600);
        return;
    }
    if (equals == std::string_view::npos || !downward(path)) return;
    const fs::path file = bundle / path;
    fs::create_directories(file.parent_path(), ignored);
    const std::string_view bytes = line.substr(equals + 1);
    // An earlier entry may have put a FIFO at this path: opening it to write would wait forever.
    fs::remove(file, ignored);
    std::ofstream(file, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const size_t split = input.find('\0');
    const fs::path bundle = scratch() / "Fuzz.gmap";
    std::error_code ignored;
    fs::remove_all(bundle, ignored);
    fs::create_directories(bundle, ignored);
    std::ofstream(bundle / "Info.xml", std::ios::binary)
        .write(input.data(), static_cast<std::streamsize>(std::min(split, input.size())));
    if (split != std::string_view::npos) {
        std::string_view rest = input.substr(split + 1);
        for (int entries = 0; !rest.empty() && entries < 64; ++entries) {
            const size_t end = std::min(rest.find('\n'), rest.size());
            makeEntry(bundle, rest.substr(0, end));
            rest.remove_prefix(std::min(end + 1, rest.size()));
        }
    }

    isMapFolder(bundle.string());
    const auto read = inspect(bundle.string());
    if (!read) {
        if (read.error().text().empty()) __builtin_trap();
        return 0;
    }
    // A bundle read has tiles, each a folder of eight digits, and nothing from outside it.
    const std::string inside = bundle.string() + "/";
    if (read.value().tiles.empty()) __builtin_trap();
    for (const Tile& tile : read.value().tiles) {
        if (tile.name.size() != 8 || tile.files.empty()) __builtin_trap();
        for (const std::string& file : tile.files)
            if (file.rfind(inside, 0) != 0) __builtin_trap();
    }
    return 0;
}
