// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "img/road_error.h"

namespace pathwright::core::img {

/// An allocator that leaves bytes uninitialised on resize, for buffers read into at once.
template <typename T>
struct UninitialisedAllocator : std::allocator<T> {
    template <typename U>
    struct rebind {
        using other = UninitialisedAllocator<U>;
    };
    UninitialisedAllocator() = default;
    template <typename U>
    UninitialisedAllocator(const UninitialisedAllocator<U>&) noexcept {}
    template <typename U>
    void construct(U* at) noexcept {
        ::new (static_cast<void*>(at)) U;
    }
    template <typename U, typename... Args>
    void construct(U* at, Args&&... args) {
        ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
    }
};
/// Bytes read from a file, not zeroed first.
using ReadBytes = std::vector<uint8_t, UninitialisedAllocator<uint8_t>>;

/// Bytes [start, start + bytes.size()) of a subfile of `size` bytes.
struct SubfilePart {
    ReadBytes bytes;
    uint64_t start = 0;
    uint64_t size = 0;
};

/// One subfile of a container: its size and the blocks that hold it, in file order.
struct Subfile {
    uint32_t size = 0;
    std::vector<uint64_t> blocks;
};

/// An opened Garmin IMG container: its directory, block size and XOR byte.
/// Read-only after opening, so the tiles of one map can share it across threads.
class ImgFile {
  public:
    /// Reads header and directory, and keeps the file open for the reads that follow (copies
    /// share the one descriptor; it closes with the last of them).
    static RoadResult<ImgFile> open(const std::filesystem::path& path);

    /// The whole subfile, decoded; nothing when the container has no such subfile.
    RoadResult<std::optional<std::vector<uint8_t>>> read(const std::string& name,
                                                         const std::string& type) const;

    /// As read, in storage that is not zeroed before the bytes are read into it.
    RoadResult<std::optional<ReadBytes>> readUnzeroed(const std::string& name,
                                                      const std::string& type) const;

    /// Bytes [start, start + length) of a subfile, cut at its size, not zeroed first, with the
    /// subfile's size; nothing when the container has no such subfile.
    RoadResult<std::optional<SubfilePart>> readPart(const std::string& name,
                                                    const std::string& type, uint64_t start,
                                                    uint64_t length) const;

    /// Bytes [start, start + length) of a subfile, cut at its size, through a descriptor
    /// the caller keeps open on the container.
    RoadResult<std::vector<uint8_t>> readRange(int fd, const std::string& name,
                                               const std::string& type, uint64_t start,
                                               uint64_t length) const;

    const std::filesystem::path& path() const { return path_; }
    uint64_t blockSize() const { return blockSize_; }
    uint8_t xorByte() const { return xor_; }
    /// Subfiles by key "NAME.TYPE", upper-cased, in key order.
    const std::map<std::string, Subfile>& directory() const { return directory_; }
    /// The names of the subfiles of one type, in key order (the container's tiles for "TRE").
    std::vector<std::string> namesOfType(const std::string& type) const;

    /// What makes the directory one a unit could stumble on, in words, or nothing: it lists no
    /// subfile, a subfile needs more blocks than it lists or reaches past the end of the file, a
    /// block is used twice, or a subfile lies inside the header and directory.
    std::optional<std::string> directoryFault() const;

    /// The lookup key of a subfile: name, a full stop and type, trimmed and upper-cased.
    static std::string key(const std::string& name, const std::string& type);

  private:
    ImgFile() = default;
    template <typename Buffer>
    RoadResult<Buffer> readBlocks(int fd, const Subfile& subfile, const std::string& name,
                                  const std::string& type, uint64_t start, uint64_t end) const;

    std::filesystem::path path_;
    uint64_t blockSize_ = 512;
    uint64_t length_ = 0;        ///< of the file when it was opened
    uint64_t directoryEnd_ = 0;  ///< just past the last directory entry in use
    uint8_t xor_ = 0;
    std::map<std::string, Subfile> directory_;
    std::shared_ptr<const int> fd_;  ///< read with pread only, so threads may share it
};

/// What the first bytes of a container say once XOR-ed with its first byte: "DSKIMG" at 0x10
/// (needs 22 bytes) and "GARMIN" at 0x41 (needs 0x47). The one test of "is this an IMG".
struct HeaderMarks {
    bool dskimg = false;
    bool garmin = false;
};
HeaderMarks headerMarks(std::span<const uint8_t> head);

/// Whether the file opens and carries "DSKIMG" at offset 16 once XOR-ed with its first byte.
/// A file that cannot be opened is logged through `logError` and gives false.
bool isImg(const std::filesystem::path& path, void (*logError)(const std::string&) = nullptr);

}  // namespace pathwright::core::img
