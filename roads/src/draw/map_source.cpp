// SPDX-License-Identifier: GPL-3.0-or-later
#include "draw/map_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace pathwright::roads {
namespace {

// Reads map subfiles either from a shared container image or from loose files in a folder. The two
// factories decide which: container sets img_, folder leaves it null, and the readers and describe
// branch on that. Container range reads share one descriptor under its lock, while folder reads
// open the file anew on each call. The helper here captures errno, so it has to run before another
// system call can overwrite it.
std::error_code sourceError() { return {errno, std::generic_category()}; }

}  // namespace

// Runs when the last tile sharing the descriptor lets go of it; a negative descriptor was never
// open.
SharedHandle::~SharedHandle() {
    if (fd >= 0) ::close(fd);
}

// The handle must not be null, since readRgn locks it without a check.
MapSource MapSource::container(std::string name, std::shared_ptr<const core::img::ImgFile> img,
                               std::shared_ptr<SharedHandle> handle) {
    MapSource source;
    source.name_ = std::move(name);
    source.img_ = std::move(img);
    source.handle_ = std::move(handle);
    return source;
}

MapSource MapSource::folder(std::filesystem::path tre, std::filesystem::path rgn,
                            std::optional<std::filesystem::path> lbl) {
    MapSource source;
    source.tre_ = std::move(tre);
    source.rgn_ = std::move(rgn);
    source.lbl_ = std::move(lbl);
    return source;
}

RoadResult<std::optional<std::vector<uint8_t>>> MapSource::readWhole(
    const std::string& type) const {
    if (img_) return img_->read(name_, type);
    const std::filesystem::path* file = nullptr;
    if (type == "TRE")
        file = &tre_;
    else if (type == "RGN")
        file = &rgn_;
    else if (lbl_)
        file = &*lbl_;
    // A folder tile without an LBL file gives an empty optional, which is a success and not an
    // error.
    if (file == nullptr) return std::optional<std::vector<uint8_t>>();
    auto bytes = readWholeFile(*file);
    if (!bytes) return bytes.error();
    return std::optional<std::vector<uint8_t>>(std::move(*bytes));
}

RoadResult<std::vector<uint8_t>> MapSource::readRgn(uint64_t start, uint64_t length) const {
    if (img_) {
        std::lock_guard<std::mutex> hold(handle_->lock);
        return img_->readRange(handle_->fd, name_, "RGN", start, length);
    }
    auto opened = core::img::openRegular(rgn_);
    if (!opened) return opened.error();
    const int fd = *opened;
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        // Saved before close, which may change errno.
        const std::error_code error = sourceError();
        ::close(fd);
        return RoadError::io(rgn_.string(), error);
    }
    // The file's size bounds the buffer, so a range from a broken TRE allocates nothing big.
    const uint64_t size = info.st_size > 0 ? static_cast<uint64_t>(info.st_size) : 0;
    // With a file of 1000 bytes, a start of 900 and a length of 300 give 100 bytes. A start at or
    // past the end gives 0, and testing it first keeps the subtraction from wrapping.
    const uint64_t wanted = start >= size ? 0 : std::min(length, size - start);
    std::vector<uint8_t> bytes(static_cast<size_t>(wanted));
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n =
            ::pread(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(start + done));
        if (n < 0) {
            // A signal interrupted the read before any byte arrived; the same range is tried
            // again.
            if (errno == EINTR) continue;
            const std::error_code error = sourceError();
            ::close(fd);
            return RoadError::io(rgn_.string(), error);
        }
        // The file became shorter after fstat; the resize below cuts the buffer to what was read.
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    ::close(fd);
    bytes.resize(done);
    return bytes;
}

std::string MapSource::describe() const {
    if (img_) return name_ + " (" + img_->path().string() + ")";
    return tre_.parent_path().string();
}

}  // namespace pathwright::roads
