// SPDX-License-Identifier: GPL-3.0-or-later
#include "img_build/image_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>

#include "base/leftovers.h"
#include "base/stored_file.h"
#include "img/locked_maps.h"
#include "img_build/map_set_table.h"
#include "img_build/read_fd.h"
#include "logging/logging.h"
#include "text/encoding.h"
#include "text/paths.h"
#include "text/unicode.h"
#include "text/utf8.h"

namespace pathwright::core::img_build {
namespace fs = std::filesystem;

namespace {

// Packs a map bundle's files, plus a table made in memory, into one container image: a header
// sector, a directory of 512-byte entries, then the sub-files' bytes in whole blocks. build lists
// the sub-files with their sizes, lets layout pick the block size, numbers the blocks and fills
// the header area in memory, then streams everything in one forward pass to a temporary beside the
// output. The sizes taken at the start fix the block numbers, so copyFile fails the build when a
// file no longer matches. The temporary is read back and checked before commit puts it in place.
constexpr uint64_t kBlocksPerEntry = 240;
// Block numbers are stored in 16 bits and 0xFFFF fills unused slots. With at most 65534 blocks the
// highest number is 65533, so none reads as filler.
constexpr uint64_t kMostBlocks = 65534;
constexpr uint64_t kDirectoryStart = 4096;
// Small enough to stay in the processor's cache between the read and the write: a piece of
// several megabytes made the copy a third slower than cp.
constexpr size_t kCopyPiece = 256 * 1024;

// One sub-file to write: from a file of the bundle, or bytes made here.
struct Subfile {
    std::string name;
    std::string type;
    // Set for a sub-file copied from disk; without it, build writes the bytes in data.
    std::optional<std::string> path;
    std::vector<uint8_t> data;
    // For a file, its length when the list was made. The block numbers and copyFile's checks both
    // rest on it.
    uint64_t size = 0;
    uint64_t firstBlock = 0;
    uint64_t blockCount = 0;
};

// Rounds up to whole blocks: 10000 bytes in blocks of 8192 take (10000 + 8191) / 8192 = 2, and 0
// bytes take none.
uint64_t blocksFor(uint64_t size, uint64_t blockSize) { return (size + blockSize - 1) / blockSize; }

// One entry lists 240 blocks, two bytes each in the 480 bytes after its first 32. So 241 blocks
// need 2 entries, and an empty sub-file still gets 1 to appear in the directory.
uint64_t partsFor(uint64_t blocks) {
    return std::max<uint64_t>(1, (blocks + kBlocksPerEntry - 1) / kBlocksPerEntry);
}

// Names sort as unsigned bytes, whatever the sign of char.
bool bytesBefore(std::string_view a, std::string_view b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return static_cast<uint8_t>(x) < static_cast<uint8_t>(y);
    });
}

// A code point from 0x10000 up counts as two units, the surrogate pair it takes in UTF-16.
size_t utf16Length(std::string_view text) {
    size_t units = 0;
    for (size_t pos = 0; pos < text.size();)
        units += text::utf8::next(text, pos) >= 0x10000 ? 2 : 1;
    return units;
}

// Stores the low 16 bits, least significant byte first, and drops the rest: 760 (0x02F8) becomes
// F8 02.
void put16(uint8_t* at, uint64_t value) {
    at[0] = static_cast<uint8_t>(value & 0xFF);
    at[1] = static_cast<uint8_t>((value >> 8) & 0xFF);
}

void put32(uint8_t* at, uint64_t value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>((value >> (8 * i)) & 0xFF);
}

BuildError ioError(std::string message) {
    BuildError error;
    error.kind = BuildError::Case::io;
    error.message = std::move(message);
    return error;
}

BuildError ioError(int number) { return ioError(std::generic_category().message(number)); }

BuildError ioError(const base::StoreError& error) { return ioError(error.number); }

// Views the bytes without copying them, so the buffer has to outlive the write that takes the
// view.
std::string_view bytesOf(const uint8_t* data, size_t count) {
    return {reinterpret_cast<const char*>(data), count};
}

std::vector<Subfile> subfilesOf(const GarminMapBundle& bundle) {
    std::vector<Subfile> list;
    for (const Tile& tile : bundle.tiles) {
        for (const std::string& file : tile.files) {
            Subfile sub;
            sub.name = pad(tile.name, 8);
            sub.type = pad(upperAscii(text::pathExtension(text::fileNameOf(file))), 3);
            sub.path = file;
            sub.size = fileSize(file);
            list.push_back(std::move(sub));
        }
    }
    // The table has no path, which keeps its size out of the sum that build compares with
    // payloadBytes.
    Subfile table;
    table.name = "MAPSOURC";
    table.type = "MPS";
    table.data = mapSetTable(bundle);
    table.size = table.data.size();
    list.push_back(std::move(table));

    char family[32];
    // Padded with zeros to eight digits, so family 1234 gives 00001234. The MDR and SRT sub-files
    // share this name and differ by type.
    std::snprintf(family, sizeof family, "%08d", static_cast<int32_t>(bundle.familyId));
    const auto extra = [&](const std::optional<std::string>& path, std::string name,
                           std::string type) {
        if (!path) return;
        Subfile sub;
        sub.name = std::move(name);
        sub.type = std::move(type);
        sub.path = *path;
        sub.size = fileSize(*path);
        list.push_back(std::move(sub));
    };
    extra(bundle.mdr, pad(family, 8), "MDR");
    extra(bundle.srt, pad(family, 8), "SRT");
    if (bundle.typ)
        extra(bundle.typ,
              pad(upperAscii(text::deletingPathExtension(text::fileNameOf(*bundle.typ))), 8),
              "TYP");
    return list;
}

std::string changedText(const std::string& path) {
    return "The map file " + path +
           " changed while the map was being packed. Pack it again once nothing is writing to "
           "it.";
}

struct Copying {
    Progress progress;
    void* context;
    // advance divides by this, so build keeps it at 1 or more.
    uint64_t total;
    uint64_t copied = 0;
    // Starts below any real percentage, so the first advance reports even at 0.
    int lastPercent = -1;
    std::vector<uint8_t> buffer;

    // Reports only when the whole percentage changes. With a total of 1000, going from 101 to 109
    // bytes stays at 10 and calls nothing; reaching 115 calls progress with 0.11.
    void advance(uint64_t bytes) {
        copied += bytes;
        if (progress == nullptr) return;
        const int percent =
            static_cast<int>(static_cast<double>(copied) / static_cast<double>(total) * 100.0);
        if (percent == lastPercent) return;
        lastPercent = percent;
        progress(context, percent / 100.0);
    }
};

// Copies exactly the size the file had when the list was made: a file that is no longer a
// regular file of that size, or that ends early or grows meanwhile, fails the build.
std::optional<BuildError> copyFile(const Subfile& sub, base::StoredFile& out, Copying& copying) {
    const std::string& path = *sub.path;
    // Opened without waiting, so a FIFO put in a file's place fails below instead of hanging.
    ReadFd source(path, O_NONBLOCK);
    if (source.get() < 0)
        return ioError(std::string(path) + ": " + std::generic_category().message(errno));
    struct stat info {};
    // Examines the open descriptor rather than the path, so the file checked here is the one read
    // below even if the path is replaced meanwhile.
    if (::fstat(source.get(), &info) != 0) return ioError(errno);
    if (!S_ISREG(info.st_mode)) return ioError(path + " is not a regular file.");
    if (static_cast<uint64_t>(info.st_size) != sub.size) return ioError(changedText(path));
    uint64_t remaining = sub.size;
    std::error_code error;
    while (remaining > 0) {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(remaining, kCopyPiece));
        const int64_t got = readFull(source.get(), copying.buffer.data(), want, error);
        if (got < 0) return ioError(path + ": " + error.message());
        // readFull falls short only at the end of the file, so the file has shrunk since the
        // fstat.
        if (static_cast<size_t>(got) < want) return ioError(changedText(path));
        if (auto written = out.write(bytesOf(copying.buffer.data(), want)); !written)
            return ioError(written.error());
        remaining -= want;
        copying.advance(want);
    }
    // Asks for one byte past the expected size; getting it means the file grew. For an empty
    // sub-file the loop is skipped and this is the only read.
    uint8_t more = 0;
    const int64_t extra = readFull(source.get(), &more, 1, error);
    if (extra < 0) return ioError(path + ": " + error.message());
    if (extra > 0) return ioError(changedText(path));
    return std::nullopt;
}

// The system's reason goes to the log; the returned error carries just the output path.
BuildError cannotWrite(const std::string& output, int number) {
    logging::error("maps: could not make " + output + ": " +
                   std::generic_category().message(number));
    BuildError error;
    error.kind = BuildError::Case::cannotWrite;
    error.name = text::utf8::lenient(output);
    return error;
}

}  // namespace

std::string pad(std::string_view text, size_t n) {
    // The cut counts grapheme clusters, but the fill counts UTF-16 units. ABC with n = 8 gains
    // five blanks, while eight clusters that take more than 8 units stay longer than n.
    std::string out(text::prefixGraphemes(text, n));
    for (size_t units = utf16Length(out); units < n; ++units) out.push_back(' ');
    return out;
}

std::string upperAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

uint64_t fileSize(const std::string& path) {
    struct stat info {};
    // A file that cannot be examined counts as 0 here; build then fails on the sum of sizes or
    // when copyFile opens the file.
    if (::stat(path.c_str(), &info) != 0) return 0;
    return static_cast<uint64_t>(info.st_size);
}

// One read may give fewer bytes than asked, so the loop goes on until n bytes are in or read gives
// 0. A count below n therefore means the end was reached. After a failure the buffer may already
// hold some bytes.
int64_t readFull(int fd, uint8_t* buffer, size_t n, std::error_code& error) {
    size_t done = 0;
    while (done < n) {
        const ssize_t got = ::read(fd, buffer + done, n - done);
        if (got < 0) {
            if (errno == EINTR) continue;
            error = std::error_code(errno, std::generic_category());
            return -1;
        }
        if (got == 0) break;
        done += static_cast<size_t>(got);
    }
    return static_cast<int64_t>(done);
}

// Tries block sizes upwards and takes the first that fits, as smaller blocks leave less padding.
// One sub-file of 10000 bytes at 8192: 2 data blocks, 2 entries, 4096 + 1024 header bytes in 1
// block, 3 blocks in total.
BuildResult<Layout> layout(const std::vector<uint64_t>& sizes) {
    for (unsigned exponent = 13; exponent <= 20; ++exponent) {
        const uint64_t blockSize = uint64_t{1} << exponent;
        // Starts at 1 for the entry that describes the header area itself.
        uint64_t entries = 1;
        uint64_t dataBlocks = 0;
        for (uint64_t size : sizes) {
            const uint64_t blocks = blocksFor(size, blockSize);
            entries += partsFor(blocks);
            dataBlocks += blocks;
        }
        const uint64_t headerBlocks = blocksFor(kDirectoryStart + 512 * entries, blockSize);
        const uint64_t total = headerBlocks + dataBlocks;
        // The header area gets a single entry, so its blocks have to fit in 240 slots. Larger
        // blocks can lower both counts, so the next size is tried.
        if (headerBlocks > kBlocksPerEntry || total > kMostBlocks) continue;
        // Staying below 2^32 bytes also keeps each sub-file's size within its 32-bit field. With
        // 128 KiB blocks the limit is met at 32768 blocks.
        if (total * blockSize >= (uint64_t{1} << 32)) {
            BuildError error;
            error.kind = BuildError::Case::over4GB;
            error.bytes = total * blockSize;
            return error;
        }
        return Layout{exponent, blockSize, headerBlocks, total};
    }
    // Reached when even 1 MiB blocks leave too many blocks or too large a header area.
    BuildError error;
    error.kind = BuildError::Case::tooBig;
    return error;
}

std::array<uint8_t, 512> header(const GarminMapBundle& bundle, unsigned exponent,
                                uint64_t totalBlocks, const std::tm& time) {
    // Whatever is not set below stays 0. That includes the first byte, which contents requires to
    // be 0.
    std::array<uint8_t, 512> h{};
    // Raised to 1900 at least, so the subtraction below cannot go negative. 2026 is stored as 126
    // at 0x0B and in full at 0x39.
    const int year = std::max(time.tm_year + 1900, 1900);
    h[0x0A] = static_cast<uint8_t>(time.tm_mon + 1);
    h[0x0B] = static_cast<uint8_t>((year - 1900) % 256);
    h[0x0E] = 1;
    std::memcpy(&h[0x10], "DSKIMG", 6);
    h[0x17] = 2;
    put16(&h[0x18], 32);
    put16(&h[0x1A], 256);
    put16(&h[0x1C], 760);
    const uint8_t fixed[9] = {0x10, 0xD4, 0x40, 0x10, 0x04, 0x41, 0x0D, 0x04, 0x41};
    std::memcpy(&h[0x30], fixed, sizeof fixed);
    put16(&h[0x39], static_cast<uint64_t>(year));
    h[0x3B] = static_cast<uint8_t>(time.tm_mon + 1);
    h[0x3C] = static_cast<uint8_t>(time.tm_mday);
    h[0x3D] = static_cast<uint8_t>(time.tm_hour);
    h[0x3E] = static_cast<uint8_t>(time.tm_min);
    // tm_sec can be 60 in a leap second; 59 is the highest value stored.
    h[0x3F] = static_cast<uint8_t>(std::min(time.tm_sec, 59));
    // The directory's place in sectors, 4096 / 512 = 8; contents multiplies it back to find the
    // first entry.
    h[0x40] = kDirectoryStart / 512;
    std::memcpy(&h[0x41], "GARMIN", 6);
    const std::string description = text::cp1252OrEmpty(bundle.name);
    // The description is split around the fields at 0x5D to 0x64: 20 bytes here, up to 31 more at
    // 0x65, and the rest dropped. One of 30 bytes puts 10 in the second piece.
    std::memcpy(&h[0x49], description.data(), std::min<size_t>(description.size(), 20));
    if (description.size() > 20)
        std::memcpy(&h[0x65], description.data() + 20,
                    std::min<size_t>(description.size() - 20, 31));
    put16(&h[0x5D], 256);
    put16(&h[0x5F], 32);
    // The block size is stored as two exponents that contents adds up: for 8 KiB blocks 9 + 4 =
    // 13, and 2^13 = 8192.
    h[0x61] = 9;
    h[0x62] = static_cast<uint8_t>(exponent - 9);
    put16(&h[0x63], totalBlocks);
    const uint64_t bytes = totalBlocks * (uint64_t{1} << exponent);
    h[0x1C0] = 1;
    // The partition's end as head, sector and cylinder, with 32 sectors per track and 256 heads.
    // 24576 bytes are 48 sectors: head 1, sector 16, cylinder 0. The cylinder's bits 8 and 9 go to
    // the top of the sector byte.
    h[0x1C3] = static_cast<uint8_t>((bytes >> 14) & 0xFF);
    h[0x1C4] = static_cast<uint8_t>(((bytes >> 9) & 0x1F) | (((bytes >> 30) & 3) << 6));
    h[0x1C5] = static_cast<uint8_t>((bytes >> 22) & 0xFF);
    put32(&h[0x1CA], bytes / 512);
    h[0x1FE] = 0x55;
    h[0x1FF] = 0xAA;
    return h;
}

std::array<uint8_t, 512> tableEntry(std::string_view name, std::string_view type, uint32_t size,
                                    uint8_t mark, uint8_t part,
                                    const std::vector<uint64_t>& blocks) {
    std::array<uint8_t, 512> e{};
    e[0] = 1;
    const std::string padName = pad(name, 8);
    const std::string padType = pad(type, 3);
    // A name with multi-byte characters can be longer than 8 bytes after pad; only the first 8 are
    // stored.
    for (size_t i = 0; i < 8; ++i)
        e[1 + i] = static_cast<uint8_t>(i < padName.size() ? padName[i] : ' ');
    for (size_t i = 0; i < 3; ++i)
        e[9 + i] = static_cast<uint8_t>(i < padType.size() ? padType[i] : ' ');
    // Later parts store 0; contents takes the size from the first entry it meets for a name.
    put32(&e[12], part == 0 ? size : 0);
    e[16] = mark;
    e[17] = part;
    std::fill(e.begin() + 18, e.begin() + 32, 0xFF);
    // Slots left at 0xFFFF end the block list when contents reads it.
    std::fill(e.begin() + 32, e.end(), 0xFF);
    // Blocks past the 240th would be dropped without an error, so build splits the list into parts
    // beforehand.
    for (size_t i = 0; i < blocks.size() && i < kBlocksPerEntry; ++i)
        put16(&e[32 + 2 * i], blocks[i]);
    return e;
}

BuildResult<img_check::GarminImage> build(const GarminMapBundle& bundle, const std::string& output,
                                          Progress progress, void* context) {
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm time{};
    ::gmtime_r(&now, &time);

    std::vector<Subfile> subfiles = subfilesOf(bundle);
    std::vector<uint64_t> sizes;
    uint64_t fromFiles = 0;
    for (const Subfile& sub : subfiles) {
        sizes.push_back(sub.size);
        if (sub.path) fromFiles += sub.size;
    }
    // The record says how much map data it read; other sizes now mean the files changed since.
    if (fromFiles != bundle.payloadBytes)
        return ioError("The map bundle " + bundle.root +
                       " changed since it was read. Read it again, then pack it.");
    const auto placed = layout(sizes);
    if (!placed) return placed.error();
    const Layout& lay = placed.value();

    // Data blocks follow the header area in list order without gaps: after 1 header block,
    // sub-files of 2, 0 and 3 blocks start at 1, 3 and 3. The write loop below has to keep this
    // order, since it never seeks to firstBlock.
    uint64_t next = lay.headerBlocks;
    for (Subfile& sub : subfiles) {
        sub.firstBlock = next;
        sub.blockCount = blocksFor(sub.size, lay.blockSize);
        next += sub.blockCount;
    }

    // layout counted the same entries that are written below, one for this area and partsFor each
    // sub-file, so they fit. A sector left zero ends the directory for contents.
    std::vector<uint8_t> area(lay.headerBlocks * lay.blockSize, 0);
    const auto head = header(bundle, lay.exponent, lay.totalBlocks, time);
    std::copy(head.begin(), head.end(), area.begin());
    size_t at = kDirectoryStart;
    std::vector<uint64_t> headerList;
    for (uint64_t b = 0; b < lay.headerBlocks; ++b) headerList.push_back(b);
    const auto own =
        tableEntry("        ", "   ", static_cast<uint32_t>(area.size()), 3, 0, headerList);
    std::copy(own.begin(), own.end(), area.begin() + static_cast<ptrdiff_t>(at));
    at += 512;
    // These point into subfiles, so that vector must not grow from here on. Only the directory is
    // sorted; the data keep list order.
    std::vector<const Subfile*> sorted;
    for (const Subfile& sub : subfiles) sorted.push_back(&sub);
    std::stable_sort(sorted.begin(), sorted.end(), [](const Subfile* a, const Subfile* b) {
        return a->name != b->name ? bytesBefore(a->name, b->name) : bytesBefore(a->type, b->type);
    });
    for (const Subfile* sub : sorted) {
        const uint64_t parts = partsFor(sub->blockCount);
        for (uint64_t part = 0; part < parts; ++part) {
            std::vector<uint64_t> blocks;
            // A sub-file of 500 blocks takes three entries, with its blocks 0 to 239, 240 to 479
            // and 480 to 499. They go out in this order because contents joins them as it finds
            // them.
            const uint64_t from = part * kBlocksPerEntry;
            for (uint64_t i = from; i < sub->blockCount && i < from + kBlocksPerEntry; ++i)
                blocks.push_back(sub->firstBlock + i);
            const auto entry = tableEntry(sub->name, sub->type, static_cast<uint32_t>(sub->size), 0,
                                          static_cast<uint8_t>(part), blocks);
            std::copy(entry.begin(), entry.end(), area.begin() + static_cast<ptrdiff_t>(at));
            at += 512;
        }
    }

    struct stat there {};
    // lstat looks at the name itself, so a link to a directory does not count as a directory here.
    if (base::systemCalls().lstat(output.c_str(), &there) == 0 && S_ISDIR(there.st_mode))
        return cannotWrite(output, EISDIR);
    // A build that was killed left its temporary beside the output; one that no running build
    // holds is such a leftover.
    const std::string outputName = text::fileNameOf(output);
    // A bare file name has an empty parent path, so the sweep below uses the current folder
    // instead.
    const fs::path outputFolder = fs::path(output).parent_path();
    base::removeUnheld(
        outputFolder.empty() ? fs::path(".") : outputFolder,
        [&](std::string_view entry) { return base::isTemporaryNameFor(entry, outputName); }, false,
        [](const fs::path& path, const std::error_code& error) {
            logging::note("maps: " + std::string(error ? "could not remove " : "removed ") +
                          path.string() + ", the unfinished map of a build that did not finish" +
                          (error ? ": " + error.message() : std::string()));
        });
    // Created exclusively beside the output, so nothing already there (a link put in our way
    // included) is written through; removed again on every way out but the last. It is held
    // while it is written, so that another build's sweep leaves it alone.
    auto created = base::StoredFile::create(output);
    // Until it is locked, the new file looks like a leftover to another build's sweep. When the
    // lock fails, a fresh file is made, up to ten times.
    for (int attempt = 0;
         created && !base::lockMade(created->fd(), created->temporary()) && attempt < 10; ++attempt)
        created = base::StoredFile::create(output);
    if (!created) return cannotWrite(output, created.error().number);
    base::StoredFile& file = *created;

    if (auto written = file.write(bytesOf(area.data(), area.size())); !written)
        return ioError(written.error());
    // The header area can be as large as 240 blocks, so it is freed before the long copy.
    area.clear();
    area.shrink_to_fit();

    uint64_t total = 0;
    for (const Subfile& sub : subfiles) total += sub.size;
    // The 1 guards advance against dividing by zero when there is nothing to copy.
    Copying copying{progress, context, std::max<uint64_t>(total, 1), 0, -1, {}};
    // Has to come before copyFile, which reads pieces of up to this size into the buffer.
    copying.buffer.resize(kCopyPiece);
    const std::vector<uint8_t> zeros(lay.blockSize, 0);
    for (const Subfile& sub : subfiles) {
        if (sub.path) {
            if (auto failed = copyFile(sub, file, copying)) return *failed;
        } else if (auto written = file.write(bytesOf(sub.data.data(), sub.data.size())); !written) {
            return ioError(written.error());
        }
        // Fills the last block with zeros so that the next sub-file starts at its firstBlock.
        // 10000 bytes leave 1808 in the second block, so 6384 zeros follow. A multiple of the
        // block size, 0 included, needs none.
        const uint64_t rest = sub.size % lay.blockSize;
        if (rest == 0) continue;
        if (auto written = file.write(bytesOf(zeros.data(), lay.blockSize - rest)); !written)
            return ioError(written.error());
    }

    // The check reads the header as written and the file's length, under the name the map will
    // have; only a container that passes is synced and put in place.
    std::string readError;
    std::vector<uint8_t> written;
    uint64_t bytes = 0;
    {
        const ReadFd reader(file.temporary());
        if (reader.get() < 0) return ioError(errno);
        written = img_check::readUpTo(reader.get(), 512, readError);
        struct stat info {};
        // If this fails, bytes stays 0 and checkHeader is given that length.
        if (::fstat(reader.get(), &info) == 0) bytes = static_cast<uint64_t>(info.st_size);
    }
    if (!readError.empty()) return ioError(readError);
    // The table's bytes count in the total but do not pass through advance, so the end is reported
    // here. The check and commit still follow, so a build can fail after reporting 1.0.
    if (progress != nullptr) progress(context, 1.0);

    const std::string name = text::fileNameOf(output);
    img_check::CheckResult checked = img_check::checkHeader(
        std::string_view(reinterpret_cast<const char*>(written.data()), written.size()), name,
        bytes);
    // Asked only once the header has passed. The title is taken before the assignment replaces the
    // value that image points into.
    if (const auto* image = std::get_if<img_check::GarminImage>(&checked);
        image && img_check::imageIsLocked(file.temporary()))
        checked = img_check::ImgError::locked(image->title());
    if (const auto* refused = std::get_if<img_check::ImgError>(&checked)) {
        BuildError error;
        error.kind = BuildError::Case::imageCheck;
        error.image = *refused;
        return error;
    }
    if (auto committed = file.commit(); !committed) return ioError(committed.error());
    return std::get<img_check::GarminImage>(checked);
}

}  // namespace pathwright::core::img_build
