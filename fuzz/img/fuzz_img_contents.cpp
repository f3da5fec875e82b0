// SPDX-License-Identifier: GPL-3.0-or-later
// Any bytes as an IMG container: its directory listed, then every sub-file extracted. Neither may
// size a buffer by a field of the file before checking it against the file's length.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "img_build/img_reader.h"

using namespace pathwright::core::img_build;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const int fd = ::memfd_create("fuzz-img", MFD_CLOEXEC);
    if (fd < 0) return 0;
    if (size > 0 && ::write(fd, data, size) != static_cast<ssize_t>(size)) {
        ::close(fd);
        return 0;
    }
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    auto listed = reader::contents(path);
    if (listed) {
        for (const reader::Entry& entry : listed->entries) {
            auto bytes = reader::extract(entry, path, listed->blockSize);
            if (bytes && bytes->size() > entry.size) __builtin_trap();
        }
        (void)reader::toJson(*listed);
    }
    ::close(fd);
    return 0;
}
