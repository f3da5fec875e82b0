// SPDX-License-Identifier: GPL-3.0-or-later
#include "testkit/temp_folder.h"

#include <sys/stat.h>
#include <sys/time.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

namespace pathwright::testkit {

namespace fs = std::filesystem;

// Gives tests a scratch folder that lives as long as its object, plus small file helpers that work
// on any path. The constructor has the system create a uniquely named folder, and the destructor
// walks it to restore access before deleting it. Creating, writing and setting times throw on
// failure, while clean-up ignores errors.
TempFolder::TempFolder(std::string_view label) : TempFolder(label, fs::temp_directory_path()) {}

TempFolder::TempFolder(std::string_view label, const fs::path& under) {
    // mkdtemp overwrites the six X's in place, so the buffer must be writable and afterwards holds
    // the real name.
    std::string pattern = (under / (std::string(label) + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("could not make a temporary folder " + pattern + ": " +
                                 std::strerror(errno));
    }
    path_ = pattern;
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    // The walk reaches a folder before its contents, so access is back before increment() opens
    // it. Links are skipped because permissions() would change their targets.
    for (auto it = fs::recursive_directory_iterator(path_, ignored);
         it != fs::recursive_directory_iterator(); it.increment(ignored)) {
        if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
        }
    }
    fs::remove_all(path_, ignored);
}

void writeFile(const fs::path& file, std::string_view bytes) {
    if (file.has_parent_path()) fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    // Closing flushes the buffered bytes, so a late write error shows only here.
    if (!out) throw std::runtime_error("could not write " + file.string());
}

std::string readFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return "<absent>";
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

void setModified(const fs::path& file, long seconds) {
    struct timeval times[2] = {{seconds, 0}, {seconds, 0}};
    if (::utimes(file.c_str(), times) != 0) throw std::runtime_error("utimes failed");
}

}  // namespace pathwright::testkit
