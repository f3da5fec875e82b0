// SPDX-License-Identifier: GPL-3.0-or-later
#include "tile/tile_source.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "text/utf8.h"
#include "tile/tre.h"

namespace pathwright::roads {
namespace {

namespace fs = std::filesystem;

// Reads errno as it stands, so it has to run before another call can overwrite it: the read paths
// below store its result before they close the descriptor.
std::error_code lastError() { return {errno, std::generic_category()}; }

RoadError missingIn(const core::img::ImgFile& img, const std::string& name,
                    const std::string& type) {
    return RoadError::message(img.path().string() + ": no " + name + "." + type + " in it");
}

// Folds only A to Z, whatever the locale: 'T' (84) becomes 't' (116), and every other byte has to
// match exactly.
bool sameIgnoringAsciiCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

}  // namespace

// Leaves img_ null, which is how the methods below tell a folder from a container.
TileSource TileSource::folder(fs::path path) {
    TileSource source;
    source.folder_ = std::move(path);
    return source;
}

// The source shares ownership of the image, so the image lives at least as long as the source
// does.
TileSource TileSource::container(std::string name, std::shared_ptr<const core::img::ImgFile> img) {
    TileSource source;
    source.name_ = std::move(name);
    source.img_ = std::move(img);
    return source;
}

std::string TileSource::name() const {
    if (img_) return name_;
    fs::path path = folder_;
    // A path ending in a slash has an empty last part: "maps/123/" is first cut to "maps/123",
    // which gives the name 123.
    if (!path.has_filename()) path = path.parent_path();
    return core::text::utf8::lenient(path.filename().string());
}

std::string TileSource::describe() const {
    if (img_) return img_->path().string() + " (" + name_ + ")";
    return folder_.string();
}

RoadResult<std::vector<uint8_t>> TileSource::read(const std::string& type) const {
    if (img_) {
        auto bytes = img_->read(name_, type);
        // Two layers to check: the outer result holds a failure to read, the inner optional is
        // empty when the image has no such subfile, which becomes an error here.
        if (!bytes) return bytes.error();
        if (!bytes->has_value()) return missingIn(*img_, name_, type);
        return std::move(**bytes);
    }
    auto file = findFile(folder_, type);
    if (!file) return file.error();
    return readWholeFile(*file);
}

RoadResult<core::img::ReadBytes> TileSource::readUnzeroed(const std::string& type) const {
    if (img_) {
        auto bytes = img_->readUnzeroed(name_, type);
        if (!bytes) return bytes.error();
        if (!bytes->has_value()) return missingIn(*img_, name_, type);
        return std::move(**bytes);
    }
    auto loose = read(type);
    if (!loose) return loose.error();
    // The two byte containers differ in type, so the loose file's bytes are copied over.
    return core::img::ReadBytes(loose->begin(), loose->end());
}

// Gives the bytes that exist within the range asked for, so a range past the end is no error.
// Callers must place the bytes by the part's own start, which may be lower than the one they
// passed.
RoadResult<core::img::SubfilePart> TileSource::readPart(const std::string& type, uint64_t start,
                                                        uint64_t length) const {
    if (img_) {
        auto part = img_->readPart(name_, type, start, length);
        if (!part) return part.error();
        if (!part->has_value()) return missingIn(*img_, name_, type);
        return std::move(**part);
    }
    auto file = findFile(folder_, type);
    if (!file) return file.error();
    auto opened = core::img::openRegular(*file);
    if (!opened) return opened.error();
    const int fd = *opened;
    core::img::SubfilePart part;
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        const std::error_code error = lastError();
        ::close(fd);
        return RoadError::io(file->string(), error);
    }
    part.size = info.st_size > 0 ? static_cast<uint64_t>(info.st_size) : 0;
    part.start = std::min(start, part.size);
    // For a file of 100 bytes, start 90 with length UINT64_MAX gives 10 bytes, and start 120
    // becomes 100 with none. Comparing the length with what remains avoids adding it to the start,
    // which could overflow.
    part.bytes.resize(static_cast<size_t>(std::min(length, part.size - part.start)));
    size_t done = 0;
    while (done < part.bytes.size()) {
        // One call may return fewer bytes than asked, so each continues at the start plus what is
        // done; an interrupted call is simply repeated.
        const ssize_t n = ::pread(fd, part.bytes.data() + done, part.bytes.size() - done,
                                  static_cast<off_t>(part.start + done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const std::error_code error = lastError();
            ::close(fd);
            return RoadError::io(file->string(), error);
        }
        if (n == 0) {
            // The file ends here now.
            part.bytes.resize(done);
            // The file became shorter after fstat, so the size is corrected to agree with the
            // bytes really read.
            part.size = part.start + done;
            break;
        }
        done += static_cast<size_t>(n);
    }
    ::close(fd);
    return part;
}

RoadResult<Bounds> TileSource::bounds() const {
    auto bytes = read("TRE");
    if (!bytes) return bytes.error();
    auto tre = readTre(Bytes(std::move(*bytes), "TRE"));
    if (!tre) return tre.error();
    return tre->bounds;
}

// Takes the first match in the order readdir lists the folder, which is not sorted; the search
// does not go into subfolders.
RoadResult<fs::path> findFile(const fs::path& folder, const std::string& extension) {
    DIR* listing = ::opendir(folder.c_str());
    if (listing == nullptr) return RoadError::io(folder.string(), lastError());
    std::optional<fs::path> found;
    while (dirent* entry = ::readdir(listing)) {
        const std::string name = entry->d_name;
        const size_t dot = name.rfind('.');
        // Names without a dot, or whose only dot leads, are passed over: ".TRE" does not match,
        // while "a.b.TRE" does by its last suffix.
        if (dot == std::string::npos || dot == 0) continue;
        const std::string suffix = name.substr(dot + 1);
        if (core::text::utf8::firstFault(suffix) || !sameIgnoringAsciiCase(suffix, extension))
            continue;
        found = folder / name;
        break;
    }
    ::closedir(listing);
    if (!found) return RoadError::message(folder.string() + ": no ." + extension + " file");
    return *found;
}

RoadResult<std::vector<uint8_t>> readWholeFile(const fs::path& path) {
    auto opened = core::img::openRegular(path);
    if (!opened) return opened.error();
    const int fd = *opened;
    std::vector<uint8_t> bytes;
    struct stat info {};
    // The size only saves regrowing the buffer: if fstat fails or the file changes length, the
    // loop still reads until read returns 0.
    if (::fstat(fd, &info) == 0 && info.st_size > 0)
        bytes.reserve(static_cast<size_t>(info.st_size));
    uint8_t chunk[65536];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0) {
            if (errno == EINTR) continue;
            const std::error_code error = lastError();
            ::close(fd);
            return RoadError::io(path.string(), error);
        }
        if (n == 0) break;
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
    ::close(fd);
    return bytes;
}

}  // namespace pathwright::roads
