#include "img/locked_maps.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cstdint>

#include "img/img_file.h"
#include "img/map_refusal.h"

namespace pathwright::core::img_check {
namespace {

bool isTreOrGmp(const std::string& path) {
    const std::string extension = std::filesystem::path(path).extension().string();
    if (extension.size() != 4) return false;
    std::string upper;
    for (char c : extension.substr(1))
        upper.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    return upper == "TRE" || upper == "GMP";
}

// Without waiting: a FIFO named like a sub-file must not hang the check.
bool headOfFileLocked(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    uint8_t head[14];
    const ssize_t n = ::pread(fd, head, sizeof head, 0);
    ::close(fd);
    return n == static_cast<ssize_t>(sizeof head) && img::lockedHeader(head);
}

}  // namespace

bool imageIsLocked(const std::filesystem::path& path) {
    auto opened = img::ImgFile::open(path);
    return opened && img::refusalOf(opened.value()) == img::MapRefusal::locked;
}

bool tileIsLocked(const std::vector<std::string>& files) {
    for (const std::string& file : files)
        if (isTreOrGmp(file) && headOfFileLocked(file)) return true;
    return false;
}

}  // namespace pathwright::core::img_check
