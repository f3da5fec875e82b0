// SPDX-License-Identifier: GPL-3.0-or-later
#include "img/img_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "base/byte_reader.h"
#include "base/utf8.h"

namespace pathwright::core::img {
namespace {

constexpr size_t kSector = 512;
constexpr size_t kBlocksPerEntry = 240;

// Closes the descriptor on every path out of a function.
class Fd {
  public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }

  private:
    int fd_;
};

std::error_code lastError() { return {errno, std::generic_category()}; }

// Reads exactly `count` bytes at `offset`; a short file is an error like any other.
bool readExactly(int fd, uint64_t offset, uint8_t* out, size_t count, std::error_code& error) {
    size_t done = 0;
    while (done < count) {
        ssize_t n = ::pread(fd, out + done, count - done, static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            error = lastError();
            return false;
        }
        if (n == 0) {
            error = std::make_error_code(std::errc::no_message_available);
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

void unmask(uint8_t* bytes, size_t count, uint8_t mask) {
    if (mask == 0) return;
    for (size_t i = 0; i < count; ++i) bytes[i] ^= mask;
}

// Directory names are 8 or 3 bytes of what should be ASCII: invalid UTF-8 becomes U+FFFD,
// white space goes at both ends and letters are upper-cased.
std::string directoryText(const uint8_t* bytes, size_t count) {
    const std::string_view text(reinterpret_cast<const char*>(bytes), count);
    // ASCII, as names nearly always are, reads as it stands; a map has thousands of them.
    if (std::all_of(bytes, bytes + count, [](uint8_t b) { return b < 0x80; }))
        return std::string(text);
    return base::utf8::lenient(text);
}

std::string trimmedUpper(std::string text) {
    auto blank = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\0';
    };
    size_t begin = 0, end = text.size();
    while (begin < end && blank(text[begin])) ++begin;
    while (end > begin && blank(text[end - 1])) --end;
    text = text.substr(begin, end - begin);
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

}  // namespace

std::string ImgFile::key(const std::string& name, const std::string& type) {
    return trimmedUpper(name) + "." + trimmedUpper(type);
}

RoadResult<ImgFile> ImgFile::open(const std::filesystem::path& path) {
    const std::string where = path.string();
    auto opened = openRegular(path);
    if (!opened) return opened.error();
    Fd fd(*opened);

    uint8_t header[kSector];
    std::error_code error;
    if (!readExactly(fd.get(), 0, header, kSector, error)) return RoadError::io(where, error);
    ImgFile img;
    img.path_ = path;
    img.xor_ = header[0];
    unmask(header, kSector, img.xor_);
    // Header sector, after the XOR: 0x10 "DSKIMG"; 0x40 u8 directory sector (times 512);
    // 0x61 u8 and 0x62 u8 block-size exponents, whose sum E gives blocks of 2^E bytes.
    base::ByteReader head(header);
    if (!headerMarks(header).dskimg) return RoadError::message(where + ": not a Garmin .img map");
    head.seek(0x40);
    const uint64_t directorySector = head.u8();
    head.seek(0x61);
    const unsigned exponent = head.u8() + unsigned{head.u8()};
    if (exponent < 9 || exponent > 24)
        return RoadError::message(where + ": a Garmin .img with a block size it cannot have");
    img.blockSize_ = uint64_t{1} << exponent;

    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) return RoadError::io(where, lastError());
    const uint64_t length = static_cast<uint64_t>(info.st_size);
    img.length_ = length;

    // Directory entry, 512 bytes: 0x00 u8 in use (1), 0x01 8 bytes name, 0x09 3 bytes type,
    // 0x0C u32 size (first part only), 0x10 u8 header mark, 0x11 u8 part, 0x12 14 bytes unused,
    // 0x20 240 u16 block numbers, FFFF for an empty slot.
    // Read in batches of sectors: a map of a thousand tiles has five thousand entries.
    constexpr size_t kBatch = 64;
    std::vector<uint8_t> batch;
    uint64_t batchAt = 0;
    img.directoryEnd_ = directorySector * kSector;
    uint64_t blocksLeft = length / img.blockSize_ + kBlocksPerEntry;
    for (uint64_t offset = directorySector * kSector;
         offset <= length && kSector <= length - offset; offset += kSector) {
        if (offset - batchAt >= batch.size()) {
            batchAt = offset;
            batch.resize(static_cast<size_t>(
                std::min<uint64_t>(kBatch * kSector, (length - offset) / kSector * kSector)));
            if (!readExactly(fd.get(), offset, batch.data(), batch.size(), error))
                return RoadError::io(where, error);
            unmask(batch.data(), batch.size(), img.xor_);
        }
        base::ByteReader fields(std::span<const uint8_t>(batch).subspan(offset - batchAt, kSector));
        if (fields.u8() != 1) break;
        img.directoryEnd_ = offset + kSector;
        std::string name = directoryText(fields.take(8).data(), 8);
        std::string type = directoryText(fields.take(3).data(), 3);
        const uint32_t size = fields.u32le();
        auto [it, inserted] = img.directory_.try_emplace(key(name, type));
        std::vector<uint64_t>& blocks = it->second.blocks;
        if (inserted) {
            it->second.size = size;
            // Room for the blocks the size needs, out of what the whole file can hold: a
            // directory of many entries that each claim a huge size reserves no more in all.
            const uint64_t wanted = std::min<uint64_t>(
                (uint64_t{size} + img.blockSize_ - 1) / img.blockSize_, blocksLeft);
            blocks.reserve(static_cast<size_t>(wanted));
            blocksLeft -= wanted;
        }
        // A large map lists tens of thousands of blocks: read the slots straight, not field by
        // field.
        const uint8_t* slots = batch.data() + (offset - batchAt) + 0x20;
        for (size_t slot = 0; slot < kBlocksPerEntry; ++slot) {
            const uint16_t block =
                static_cast<uint16_t>(slots[2 * slot] | slots[2 * slot + 1] << 8);
            if (block == 0xFFFF) break;
            blocks.push_back(block);
        }
    }
    img.fd_ = std::shared_ptr<const int>(new int(fd.release()), [](const int* kept) {
        ::close(*kept);
        delete kept;
    });
    return img;
}

std::optional<std::string> ImgFile::directoryFault() const {
    // The container's own entry (blank name and type) covers the header and the directory.
    const std::string own = key("", "");
    if (std::none_of(directory_.begin(), directory_.end(),
                     [&](const auto& entry) { return entry.first != own; }))
        return "it lists no subfile";
    std::map<uint64_t, std::string> users;
    for (const auto& [name, subfile] : directory_) {
        const uint64_t needed = (uint64_t{subfile.size} + blockSize_ - 1) / blockSize_;
        if (needed > subfile.blocks.size()) return name + " needs more blocks than it lists";
        for (uint64_t i = 0; i < needed; ++i) {
            const uint64_t start = subfile.blocks[i] * blockSize_;
            const uint64_t bytes = std::min(blockSize_, subfile.size - i * blockSize_);
            if (start > length_ || bytes > length_ - start)
                return name + " reaches past the end of the file";
            if (name != own && start < directoryEnd_) return name + " lies inside the directory";
            const auto [user, added] = users.emplace(subfile.blocks[i], name);
            if (!added)
                return user->second == name ? name + " uses one block twice"
                                            : user->second + " and " + name + " share a block";
        }
    }
    return std::nullopt;
}

std::vector<std::string> ImgFile::namesOfType(const std::string& type) const {
    const std::string suffix = "." + trimmedUpper(type);
    std::vector<std::string> names;
    for (const auto& [k, subfile] : directory_) {
        if (k.size() >= suffix.size() &&
            k.compare(k.size() - suffix.size(), suffix.size(), suffix) == 0)
            names.push_back(k.substr(0, k.size() - suffix.size()));
    }
    return names;
}

template <typename Buffer>
RoadResult<Buffer> ImgFile::readBlocks(int fd, const Subfile& subfile, const std::string& name,
                                       const std::string& type, uint64_t start,
                                       uint64_t end) const {
    Buffer out;
    if (start >= end) return out;
    // The size is bounded by the container's own block list and by the file's length before
    // anything is allocated, so a directory that lists huge blocks cannot ask for gigabytes.
    const uint64_t bound = std::min({end, subfile.blocks.size() * blockSize_, length_});
    out.reserve(static_cast<size_t>(bound - std::min(start, bound)));
    uint64_t position = start;
    std::error_code error;
    while (position < end) {
        const uint64_t index = position / blockSize_;
        if (index >= subfile.blocks.size())
            return RoadError::message(path_.string() + ": " + name + "." + type + " is cut short");
        const uint64_t inBlock = position % blockSize_;
        // Blocks that follow each other in the file are read with one call.
        uint64_t run = 1;
        while (index + run < subfile.blocks.size() &&
               subfile.blocks[index + run] == subfile.blocks[index] + run &&
               (run + 1) * blockSize_ - inBlock < end - position + blockSize_)
            ++run;
        const uint64_t take = std::min(end - position, run * blockSize_ - inBlock);
        const size_t before = out.size();
        out.resize(before + static_cast<size_t>(take));
        if (!readExactly(fd, subfile.blocks[index] * blockSize_ + inBlock, out.data() + before,
                         static_cast<size_t>(take), error))
            return RoadError::io(path_.string(), error);
        unmask(out.data() + before, static_cast<size_t>(take), xor_);
        position += take;
    }
    return out;
}

RoadResult<std::optional<std::vector<uint8_t>>> ImgFile::read(const std::string& name,
                                                              const std::string& type) const {
    auto it = directory_.find(key(name, type));
    if (it == directory_.end()) return std::optional<std::vector<uint8_t>>();
    if (it->second.size == 0) return std::optional<std::vector<uint8_t>>(std::vector<uint8_t>());
    auto bytes = readBlocks<std::vector<uint8_t>>(*fd_, it->second, name, type, 0, it->second.size);
    if (!bytes) return bytes.error();
    return std::optional<std::vector<uint8_t>>(std::move(bytes.value()));
}

RoadResult<std::optional<ReadBytes>> ImgFile::readUnzeroed(const std::string& name,
                                                           const std::string& type) const {
    auto it = directory_.find(key(name, type));
    if (it == directory_.end()) return std::optional<ReadBytes>();
    if (it->second.size == 0) return std::optional<ReadBytes>(ReadBytes());
    auto bytes = readBlocks<ReadBytes>(*fd_, it->second, name, type, 0, it->second.size);
    if (!bytes) return bytes.error();
    return std::optional<ReadBytes>(std::move(bytes.value()));
}

RoadResult<std::optional<SubfilePart>> ImgFile::readPart(const std::string& name,
                                                         const std::string& type, uint64_t start,
                                                         uint64_t length) const {
    auto it = directory_.find(key(name, type));
    if (it == directory_.end()) return std::optional<SubfilePart>();
    const uint64_t size = it->second.size;
    const uint64_t from = std::min(start, size);
    const uint64_t end = length > size - from ? size : from + length;
    auto bytes = readBlocks<ReadBytes>(*fd_, it->second, name, type, from, end);
    if (!bytes) return bytes.error();
    return std::optional<SubfilePart>(SubfilePart{std::move(*bytes), from, size});
}

RoadResult<std::vector<uint8_t>> ImgFile::readRange(int fd, const std::string& name,
                                                    const std::string& type, uint64_t start,
                                                    uint64_t length) const {
    auto it = directory_.find(key(name, type));
    if (it == directory_.end())
        return RoadError::message(path_.string() + ": no " + name + "." + type + " in it");
    const uint64_t size = it->second.size;
    const uint64_t end = length > size - std::min(start, size) ? size : start + length;
    return readBlocks<std::vector<uint8_t>>(fd, it->second, name, type, start, end);
}

bool isImg(const std::filesystem::path& path, void (*logError)(const std::string&)) {
    auto opened = base::RegularFile::open(path);
    if (!opened) {
        if (logError)
            logError("maps: could not open " + path.string() + ": " +
                     base::readProblem(opened.error()));
        return false;
    }
    Fd fd(opened->release());
    uint8_t head[22];
    std::error_code error;
    if (!readExactly(fd.get(), 0, head, sizeof head, error)) return false;
    return headerMarks(head).dskimg;
}

HeaderMarks headerMarks(std::span<const uint8_t> head) {
    auto marked = [&](size_t at, std::string_view word) {
        if (head.size() < at + word.size()) return false;
        for (size_t i = 0; i < word.size(); ++i)
            if (static_cast<char>(head[at + i] ^ head[0]) != word[i]) return false;
        return true;
    };
    return {marked(0x10, "DSKIMG"), marked(0x41, "GARMIN")};
}

}  // namespace pathwright::core::img
