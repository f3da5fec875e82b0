// SPDX-License-Identifier: GPL-3.0-or-later
#include "history/stored_write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/stored_file.h"

namespace pathwright::core::history {

// Turns the results of base's stored-file routines into the plain forms the history uses: bytes
// with an error number, or an optional text where no value means success.
std::string systemText(int error) { return std::strerror(error); }

std::string readProblem(int error, std::uint64_t cap) { return base::readProblem(error, cap); }

FileRead readRegular(const std::filesystem::path& path, std::uint64_t cap) {
    base::StoredRead read = base::readStoredFile(path, cap);
    // An empty file that was read also gives no bytes, so a caller has to look at the error and
    // not at the length.
    if (read.found == base::StoredRead::Found::read) return {std::move(read.bytes), 0};
    return {{}, read.error};
}

std::optional<std::string> writeAtomic(const std::filesystem::path& path, std::string_view bytes) {
    const auto stored = base::storeFile(path, bytes);
    if (stored) return std::nullopt;
    return stored.error().systemText();
}

CopyAside copyAside(const std::filesystem::path& list) {
    const base::StoredRead read = base::readStoredFile(list);
    if (read.found != base::StoredRead::Found::read) return {std::nullopt, read.problem()};
    base::KeptAside kept = base::keepAside(list, read.bytes);
    return {std::move(kept.copy), std::move(kept.error)};
}

bool isThere(const std::filesystem::path& path) {
    struct stat info {};
    // lstat looks at the link itself, where stat would fail on a dangling one. A failure of the
    // call for whatever reason gives false.
    return ::lstat(path.c_str(), &info) == 0;
}

}  // namespace pathwright::core::history
