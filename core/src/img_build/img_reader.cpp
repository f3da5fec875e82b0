// SPDX-License-Identifier: GPL-3.0-or-later
#include "img_build/img_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <map>

#include "img_build/read_fd.h"
#include "text/utf8.h"

namespace pathwright::core::img_build::reader {
namespace {

using model::Field;
using model::Json;
using model::Presence;
using model::store;

// Reads a container image back: contents lists its directory, and extract gathers one entry's
// bytes from its blocks, using the block size that contents found. Both go by what the file really
// holds, so a block number past the end yields no bytes rather than an error. The JSON functions
// write both types out and read an entry back.
constexpr size_t kSector = 512;

// Reads errno, so it has to be called right after the call that failed, before anything else can
// change it.
std::string systemText() { return std::generic_category().message(errno); }

Json::array_t blockList(const std::vector<uint64_t>& blocks) {
    Json::array_t list;
    list.reserve(blocks.size());
    for (uint64_t block : blocks) list.emplace_back(block);
    return list;
}

model::Read<std::vector<uint64_t>> readBlocks(const Json& value) {
    return model::readList(value, &model::readCount);
}

}  // namespace

// The keys match the table in readEntry, where all four are required; a change to one needs the
// same change in the other.
Json toJson(const Entry& entry) {
    return {{"name", entry.name},
            {"ext", entry.ext},
            {"size", entry.size},
            {"blocks", blockList(entry.blocks)}};
}

Json toJson(const Contents& contents) {
    // Starts as an explicit array, so a container without entries still gives a list.
    Json entries = Json::array();
    for (const Entry& entry : contents.entries) entries.push_back(toJson(entry));
    return {{"blockSize", contents.blockSize}, {"entries", std::move(entries)}};
}

model::Read<Entry> readEntry(const Json& value) {
    static constexpr std::array<Field<Entry>, 4> fields{{
        {"name", Presence::required,
         [](const Json& v, Entry& e) { return store(model::readText(v), e.name); }},
        {"ext", Presence::required,
         [](const Json& v, Entry& e) { return store(model::readText(v), e.ext); }},
        {"size", Presence::required,
         [](const Json& v, Entry& e) { return store(model::readCount(v), e.size); }},
        {"blocks", Presence::required,
         [](const Json& v, Entry& e) { return store(readBlocks(v), e.blocks); }},
    }};
    return model::readRecord(value, "Entry", fields);
}

base::Result<Contents, img_check::ImgError> contents(const std::string& path) {
    ReadFd file(path);
    if (file.get() < 0) return img_check::ImgError::io(systemText());
    std::string error;
    const std::vector<uint8_t> head = img_check::readUpTo(file.get(), kSector, error);
    if (!error.empty()) return img_check::ImgError::io(error);
    if (head.size() < kSector || head[0] != 0) return img_check::ImgError::badHeader();

    Contents contents;
    const unsigned exponent = unsigned{head[0x61]} + unsigned{head[0x62]};
    // A shift by more than 63 is undefined for 64 bits, so such a header gives 0, and extract then
    // returns no bytes. Bytes 9 and 4 give 2^13 = 8192.
    contents.blockSize = exponent > 63 ? 0 : uint64_t{1} << exponent;
    // Maps name and type to an index in entries rather than a pointer, which would dangle when the
    // vector grows.
    std::map<std::string, size_t> byKey;
    // Entries are read one sector at a time, so the directory costs what the file holds and
    // nothing the header claims.
    for (off_t offset = static_cast<off_t>(head[0x40]) * static_cast<off_t>(kSector);;
         offset += static_cast<off_t>(kSector)) {
        if (::lseek(file.get(), offset, SEEK_SET) < 0) return img_check::ImgError::io(systemText());
        const std::vector<uint8_t> bytes = img_check::readUpTo(file.get(), kSector, error);
        if (!error.empty()) return img_check::ImgError::io(error);
        // The first sector that is cut short or does not start with 1 ends the directory.
        if (bytes.size() < kSector || bytes[0] != 1) break;
        const std::string name =
            text::utf8::lenient(std::string_view(reinterpret_cast<const char*>(&bytes[1]), 8));
        const std::string ext =
            text::utf8::lenient(std::string_view(reinterpret_cast<const char*>(&bytes[9]), 3));
        const uint64_t size = uint64_t{bytes[12]} | uint64_t{bytes[13]} << 8 |
                              uint64_t{bytes[14]} << 16 | uint64_t{bytes[15]} << 24;
        std::vector<uint64_t> blocks;
        // Block numbers are 16-bit, low byte first, from byte 32 on. A full entry has 240 of them
        // and no 0xFFFF to end the list.
        for (size_t at = 32; at + 1 < kSector; at += 2) {
            const uint64_t block = uint64_t{bytes[at]} | uint64_t{bytes[at + 1]} << 8;
            if (block == 0xFFFF) break;
            blocks.push_back(block);
        }
        const std::string key = name + "." + ext;
        const auto [found, added] = byKey.emplace(key, contents.entries.size());
        // The first sector seen for a name and type sets the size. Later ones add only their
        // blocks, in the order they stand in the directory; their part number is not looked at.
        // Entries of 240, 240 and 20 blocks become one of 500.
        if (added) {
            contents.entries.push_back({name, ext, size, std::move(blocks)});
        } else {
            auto& list = contents.entries[found->second].blocks;
            list.insert(list.end(), blocks.begin(), blocks.end());
        }
    }
    return contents;
}

base::Result<std::vector<uint8_t>, std::string> extract(const Entry& entry, const std::string& path,
                                                        uint64_t blockSize) {
    ReadFd file(path);
    if (file.get() < 0) return systemText();
    struct stat info {};
    if (::fstat(file.get(), &info) != 0) return systemText();
    const auto length = static_cast<uint64_t>(info.st_size);
    std::vector<uint8_t> bytes;
    // The size is the entry's word: the buffer grows by what each block really gives, never
    // by the size up front.
    uint64_t remaining = entry.size;
    std::string error;
    for (uint64_t block : entry.blocks) {
        if (remaining == 0 || blockSize == 0) break;
        // A block past the end gives nothing, as a read there would.
        if (block > length / blockSize) continue;
        // The test above keeps this product at or below length, so neither it nor length - offset
        // can wrap. With 20000 bytes and blocks of 8192, block 2 starts at 16384 and gives at most
        // 3616 bytes; block 3 is passed over.
        const uint64_t offset = block * blockSize;
        const uint64_t want = std::min({remaining, blockSize, length - offset});
        // Happens when the file ends exactly where this block would start.
        if (want == 0) continue;
        if (::lseek(file.get(), static_cast<off_t>(offset), SEEK_SET) < 0) return systemText();
        const std::vector<uint8_t> piece =
            img_check::readUpTo(file.get(), static_cast<size_t>(want), error);
        if (!error.empty()) return error;
        bytes.insert(bytes.end(), piece.begin(), piece.end());
        // Counts what was really read, so a short piece leaves more to take from the blocks after
        // it.
        remaining -= piece.size();
    }
    return bytes;
}

}  // namespace pathwright::core::img_build::reader
