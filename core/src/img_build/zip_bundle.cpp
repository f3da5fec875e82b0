// SPDX-License-Identifier: GPL-3.0-or-later
#include "img_build/zip_bundle.h"

#include <fcntl.h>
#include <locale.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <system_error>
#include <vector>

#include "base/archive_library.h"
#include "base/stored_file.h"
#include "img_build/bundle_reader.h"
#include "img_build/image_writer.h"
#include "img_build/read_fd.h"
#include "text/paths.h"

namespace pathwright::core::img_build {
namespace {

namespace fs = std::filesystem;
using base::ArchiveLibrary;

// Room kept free beyond what the archive says it holds: file system blocks and the folders.
constexpr uint64_t kSpareBytes = uint64_t{16} << 20;

// No file of a map bundle can be larger: a container's directory gives each sub-file's size in
// 32 bits.
constexpr uint64_t kLargestMapFile = 0xFFFFFFFF;

// Map data pack to a few times smaller at best; an entry far past this is a zip bomb. Small
// entries (a text of repeated tags) may pack better and cost nothing.
constexpr uint64_t kMostPacking = 200;
constexpr uint64_t kPackingCheckedFrom = uint64_t{1} << 20;

// The longest entry name or link target taken. Map bundles nest a few folders deep; a name of
// thousands of parts would cost each check, ours and the library's, a walk of all of them.
constexpr size_t kLongestName = 1024;

using Reader = base::ArchiveHandle;
using Writer = base::ArchiveHandle;

BuildError failure(std::string message) {
    BuildError error;
    error.kind = BuildError::Case::io;
    error.message = std::move(message);
    return error;
}

std::string archiveName(const std::string& path) { return std::string(text::lastComponent(path)); }

// The library's words, without a closing full stop: ours follows.
std::string libraryText(const ArchiveLibrary& libarchive, archive* a) {
    const char* text = libarchive.archive_error_string(a);
    std::string said =
        text != nullptr ? text : std::generic_category().message(libarchive.archive_errno(a));
    while (!said.empty() && (said.back() == '.' || said.back() == ' ')) said.pop_back();
    return said;
}

// Zip names are UTF-8 (or flagged otherwise), and the library turns them into the locale's
// character set; under the C locale any accented name would fail. For this thread only, and
// only while it lives, the character set is UTF-8.
class Utf8Names {
  public:
    Utf8Names() : utf8_(::newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{})) {
        if (utf8_ != locale_t{}) before_ = ::uselocale(utf8_);
    }
    ~Utf8Names() {
        if (utf8_ == locale_t{}) return;
        ::uselocale(before_);
        ::freelocale(utf8_);
    }
    Utf8Names(const Utf8Names&) = delete;
    Utf8Names& operator=(const Utf8Names&) = delete;

  private:
    locale_t utf8_;
    locale_t before_ = LC_GLOBAL_LOCALE;
};

// A warning still hands over the entry: a name the locale cannot show is one, and names are
// taken in UTF-8 anyway.
int nextHeader(const ArchiveLibrary& libarchive, archive* reader, archive_entry** entry) {
    const int status = libarchive.archive_read_next_header(reader, entry);
    return status == ARCHIVE_WARN ? ARCHIVE_OK : status;
}

Reader openZip(const ArchiveLibrary& libarchive, const std::string& path, std::string& why) {
    Reader reader = base::newArchiveReader(libarchive);
    libarchive.archive_read_support_format_zip_seekable(reader.get());
    if (libarchive.archive_read_open_filename(reader.get(), path.c_str(), 1 << 16) != ARCHIVE_OK) {
        why = libraryText(libarchive, reader.get());
        return nullptr;
    }
    return reader;
}

// The entry's name split into its parts; empty when it is absolute, climbs with "..", or is
// empty. Backslashes count as separators too: zips made on Windows sometimes carry them.
std::vector<std::string> safeParts(std::string_view name) {
    if (name.empty() || name.front() == '/' || name.front() == '\\') return {};
    std::vector<std::string> parts;
    std::string part;
    auto close = [&]() {
        if (part == "..") return false;
        if (!part.empty() && part != ".") parts.push_back(part);
        part.clear();
        return true;
    };
    for (char c : name) {
        if (c == '/' || c == '\\') {
            if (!close()) return {};
        } else {
            part.push_back(c);
        }
    }
    if (!close()) return {};
    return parts;
}

std::string joined(const std::vector<std::string>& parts) {
    std::string path;
    for (const std::string& part : parts) path += (path.empty() ? "" : "/") + part;
    return path;
}

// A symbolic link's target must lead down from the link's folder: relative and without "..".
// Checking ".." against the link's own place is not enough, since a link climbing back through
// another link ("a" to "b/.." with "b" a link to ".") would land above the folder.
bool linkLeadsDown(std::string_view target) { return !safeParts(target).empty(); }

const char* utf8OrRaw(const char* utf8, const char* raw) { return utf8 != nullptr ? utf8 : raw; }

// What one entry will be once checked: where it goes inside the folder, and its link's target.
struct Checked {
    std::string relative;
    std::string hardlink;  // relative, for a hard link
    std::string symlink;   // as written, for a symbolic link
};

// The names taken so far: `links` holds the entries that are symbolic links (nothing may be
// written through them), `taken` every name with whether it is a folder.
struct Taken {
    std::set<std::string> links;
    std::map<std::string, bool> taken;
};

// Checks one entry against the names taken so far; the refusal's text on failure.
std::optional<std::string> check(const ArchiveLibrary& libarchive, archive_entry* entry,
                                 const std::string& name, Taken& names, Checked& out) {
    std::set<std::string>& links = names.links;
    const char* raw = utf8OrRaw(libarchive.archive_entry_pathname_utf8(entry),
                                libarchive.archive_entry_pathname(entry));
    const std::string entryName = raw != nullptr ? raw : "";
    const auto parts = safeParts(entryName);
    auto refusal = [&](std::string_view what) {
        // A long name is cut, at the start of a character.
        size_t cut = std::min<size_t>(entryName.size(), 200);
        while (cut > 0 && cut < entryName.size() &&
               (static_cast<unsigned char>(entryName[cut]) & 0xC0) == 0x80)
            --cut;
        const std::string shown =
            cut < entryName.size() ? entryName.substr(0, cut) + "..." : entryName;
        return "The archive " + name + " holds " + std::string(what) + " (" + shown +
               "); it is not unpacked.";
    };
    if (entryName.size() > kLongestName) return refusal("an entry with a name too long");
    if (parts.empty()) return refusal("an entry that would land outside it");
    for (size_t i = 1; i < parts.size(); ++i)
        if (links.count(joined({parts.begin(), parts.begin() + static_cast<std::ptrdiff_t>(i)})))
            return refusal("an entry inside a link");
    out = Checked{joined(parts), {}, {}};
    // A name given twice leaves which copy is read to chance; a folder listed twice is harmless.
    const bool folder = libarchive.archive_entry_filetype(entry) == AE_IFDIR &&
                        libarchive.archive_entry_hardlink(entry) == nullptr &&
                        libarchive.archive_entry_hardlink_utf8(entry) == nullptr;
    const auto [before, added] = names.taken.emplace(out.relative, folder);
    if (!added && !(before->second && folder)) return refusal("an entry named twice");
    if (const char* hard = utf8OrRaw(libarchive.archive_entry_hardlink_utf8(entry),
                                     libarchive.archive_entry_hardlink(entry))) {
        const auto target = safeParts(hard);
        if (target.empty() || std::string_view(hard).size() > kLongestName)
            return refusal("a link that leads outside it");
        out.hardlink = joined(target);
        return std::nullopt;
    }
    switch (libarchive.archive_entry_filetype(entry)) {
        case AE_IFREG:
        case AE_IFDIR:
            return std::nullopt;
        case AE_IFLNK: {
            const char* target = utf8OrRaw(libarchive.archive_entry_symlink_utf8(entry),
                                           libarchive.archive_entry_symlink(entry));
            if (target == nullptr || std::string_view(target).size() > kLongestName ||
                !linkLeadsDown(target))
                return refusal("a link that leads outside it");
            links.insert(out.relative);
            out.symlink = target;
            return std::nullopt;
        }
        default:
            return refusal("an entry that is no file");
    }
}

bool isPlainFile(const ArchiveLibrary& libarchive, archive_entry* entry) {
    return libarchive.archive_entry_filetype(entry) == AE_IFREG &&
           libarchive.archive_entry_hardlink(entry) == nullptr;
}

uint64_t saidSize(const ArchiveLibrary& libarchive, archive_entry* entry) {
    return libarchive.archive_entry_size_is_set(entry) && libarchive.archive_entry_size(entry) > 0
               ? static_cast<uint64_t>(libarchive.archive_entry_size(entry))
               : 0;
}

uint64_t saturatingSum(uint64_t a, uint64_t b) {
    return b > std::numeric_limits<uint64_t>::max() - a ? std::numeric_limits<uint64_t>::max()
                                                        : a + b;
}

// An Info.xml holds a few kilobytes; a larger one is read from its unpacked copy, if at all.
constexpr uint64_t kMostInfoBytes = uint64_t{1} << 20;

bool isInfoXml(const std::string& relative) {
    return relative == "Info.xml" ||
           (relative.size() > 9 && relative.compare(relative.size() - 9, 9, "/Info.xml") == 0);
}

size_t depthOf(const std::string& relative) {
    return static_cast<size_t>(std::count(relative.begin(), relative.end(), '/')) + 1;
}

// The entry's data, when it holds at most `most` bytes.
std::optional<std::string> readSmall(const ArchiveLibrary& libarchive, archive* reader,
                                     uint64_t most) {
    std::string data;
    char block[1 << 14];
    for (;;) {
        const la_ssize_t got = libarchive.archive_read_data(reader, block, sizeof block);
        if (got < 0) return std::nullopt;
        if (got == 0) return data;
        if (data.size() + static_cast<uint64_t>(got) > most) return std::nullopt;
        data.append(block, static_cast<size_t>(got));
    }
}

// What the first pass saw: each plain file's size, whether anything is a link (a link can make
// any name lead anywhere, so such an archive is unpacked whole), and the Info.xml files that a
// map folder may be found by.
struct Plan {
    std::map<std::string, uint64_t> files;
    std::set<std::string> top;  // the first part of every name
    bool links = false;
    std::map<std::string, std::string> infos;
};

// The first pass reads only the headers (and the small Info.xml files): every refusal happens
// before a byte is written.
BuildResult<Plan> plan(const ArchiveLibrary& libarchive, const std::string& path) {
    const std::string name = archiveName(path);
    std::string why;
    Reader reader = openZip(libarchive, path, why);
    if (!reader) return failure("The archive " + name + " could not be read: " + why + ".");
    Plan found;
    Taken names;
    // Where each plain file's packed data begins, and what it unpacks to: the data reach at most
    // to where the next entry's begin, or to the end of the archive.
    std::map<uint64_t, std::pair<uint64_t, std::string>> files;
    archive_entry* entry = nullptr;
    int status = ARCHIVE_OK;
    while ((status = nextHeader(libarchive, reader.get(), &entry)) == ARCHIVE_OK) {
        Checked checked;
        if (auto refused = check(libarchive, entry, name, names, checked)) return failure(*refused);
        if (isPlainFile(libarchive, entry)) {
            const uint64_t said = saidSize(libarchive, entry);
            if (said > kLargestMapFile)
                return failure("The archive " + name +
                               " holds an entry larger than any map file (" + checked.relative +
                               ", " + std::to_string(said >> 20) + " MB); it is not unpacked.");
            found.files[checked.relative] = said;
            const auto at = static_cast<uint64_t>(
                std::max<la_int64_t>(0, libarchive.archive_filter_bytes(reader.get(), -1)));
            files.emplace(at, std::pair{said, checked.relative});
            // A map folder's Info.xml lies at most two folders down.
            if (isInfoXml(checked.relative) && depthOf(checked.relative) <= 3 &&
                said <= kMostInfoBytes) {
                if (auto data = readSmall(libarchive, reader.get(), kMostInfoBytes))
                    found.infos[checked.relative] = std::move(*data);
            }
        } else if (!checked.hardlink.empty() || !checked.symlink.empty()) {
            found.links = true;
        }
        found.top.insert(checked.relative.substr(0, checked.relative.find('/')));
        libarchive.archive_read_data_skip(reader.get());
    }
    if (status != ARCHIVE_EOF)
        return failure("The archive " + name +
                       " could not be read: " + libraryText(libarchive, reader.get()) + ".");
    std::error_code unknown;
    const uint64_t archiveBytes = fs::file_size(path, unknown);
    for (auto it = files.begin(); it != files.end(); ++it) {
        const auto& [size, entryName] = it->second;
        const auto next = std::next(it);
        const uint64_t end = next != files.end() ? next->first : (unknown ? 0 : archiveBytes);
        const uint64_t packed = end > it->first ? end - it->first : 0;
        if (size >= kPackingCheckedFrom && size / kMostPacking >= std::max<uint64_t>(packed, 1))
            return failure("The archive " + name +
                           " holds an entry packed far tighter than map data ever are (" +
                           entryName + ", " + std::to_string(size >> 20) + " MB from at most " +
                           std::to_string(packed >> 10) + " KB); it is not unpacked.");
    }
    return found;
}

// `relative` joined under `folder` as the bundle reader joins them; none when it climbs out.
std::optional<std::string> under(const std::string& folder, std::string_view relative) {
    const fs::path path =
        fs::path(join(folder.empty() ? "." : folder, relative)).lexically_normal();
    const std::string text = path.generic_string();
    if (text.empty() || text == "." || text.rfind("..", 0) == 0 || path.is_absolute())
        return std::nullopt;
    return text.back() == '/' ? text.substr(0, text.size() - 1) : text;
}

std::string parentOf(const std::string& relative) {
    const size_t slash = relative.rfind('/');
    return slash == std::string::npos ? std::string() : relative.substr(0, slash);
}

bool hasExtension(const std::string& relative, size_t length) {
    const std::string_view name = text::lastComponent(relative);
    return text::pathExtension(name).size() == length;
}

// The plain files the bundle reader and the road map reader read of a map folder in the archive:
// its Info.xml, the files Info.xml names, the MDR and SRT files of its index folder, and the files
// of each tile folder (a folder inside a product folder). None when the whole archive is
// unpacked: it holds links, or no map folder at all (a zipped .img is read whole).
std::optional<std::set<std::string>> usedFiles(const Plan& plan) {
    if (plan.links) return std::nullopt;
    std::set<std::string> used;
    for (const auto& [info, bytes] : plan.infos) {
        // Found as the bundle reader finds it: at the top, one folder down, or two when the
        // archive holds a single folder.
        const size_t depth = depthOf(info);
        if (depth == 3 && plan.top.size() != 1) continue;
        const std::string folder = parentOf(info);
        used.insert(info);
        const auto names = namedByInfo(bytes);
        if (!names) continue;  // the reader refuses it with its reason
        std::set<std::string> indexFolders;
        std::set<std::string> tileFolders;
        for (const std::string& file : names->files)
            if (const auto at = under(folder, file)) used.insert(*at);
        for (const std::string& named : names->indexFolders)
            if (const auto at = under(folder, named)) indexFolders.insert(*at);
        for (const std::string& named : names->tileFolders)
            if (const auto at = under(folder, named)) tileFolders.insert(*at);
        const std::string prefix = folder.empty() ? "" : folder + "/";
        for (const auto& [file, size] : plan.files) {
            if (file.rfind(prefix, 0) != 0) continue;
            const std::string parent = parentOf(file);
            const std::string extension = upperAscii(text::pathExtension(file));
            if (indexFolders.count(parent) && (extension == "MDR" || extension == "SRT"))
                used.insert(file);
            // Tile files: PRODUCT/TILE/NAME.EXT, the product named or not (the road map reader
            // takes every product folder).
            if (hasExtension(file, 3) &&
                (depthOf(file.substr(prefix.size())) == 3 || tileFolders.count(parentOf(parent))))
                used.insert(file);
        }
    }
    if (used.empty()) return std::nullopt;
    return used;
}

// Every folder on the way to the files.
std::set<std::string> foldersOf(const std::set<std::string>& files) {
    std::set<std::string> folders;
    for (const std::string& file : files)
        for (std::string at = parentOf(file); !at.empty(); at = parentOf(at))
            if (!folders.insert(at).second) break;
    return folders;
}

// Hands on the fraction of the bytes unpacked, each whole per cent once, 1 last.
class UnpackProgress {
  public:
    UnpackProgress(const std::function<void(double)>& report, uint64_t total)
        : report_(report), total_(total) {}
    void add(uint64_t bytes) {
        done_ += bytes;
        if (!report_ || total_ == 0) return;
        const auto percent = static_cast<int>(std::min<uint64_t>(done_, total_) * 100 / total_);
        if (percent <= shown_ || percent >= 100) return;
        shown_ = percent;
        report_(percent / 100.0);
    }
    void finish() {
        if (report_) report_(1.0);
    }

  private:
    const std::function<void(double)>& report_;
    uint64_t total_;
    uint64_t done_ = 0;
    int shown_ = 0;
};

// Copies the entry's data, never more than it said it holds, nor more than the room left.
bool copyData(const ArchiveLibrary& libarchive, archive* from, archive* to, uint64_t most,
              uint64_t& copied, UnpackProgress& progress, std::string& why) {
    copied = 0;
    const void* block = nullptr;
    size_t size = 0;
    la_int64_t offset = 0;
    for (;;) {
        const int status = libarchive.archive_read_data_block(from, &block, &size, &offset);
        if (status == ARCHIVE_EOF) return true;
        if (status != ARCHIVE_OK) {
            why = libraryText(libarchive, from);
            return false;
        }
        copied += size;
        if (copied > most) {
            why = "an entry holds more than it says";
            return false;
        }
        if (libarchive.archive_write_data_block(to, block, size, offset) != ARCHIVE_OK) {
            why = libraryText(libarchive, to);
            return false;
        }
        progress.add(size);
    }
}

// Every unpacking this process made and may still read holds a shared lock on its folder, so a
// run elsewhere that replaces earlier unpackings leaves it alone. Folder to descriptor.
std::mutex heldLock;
std::map<std::string, int>& held() {
    static auto* folders = new std::map<std::string, int>();
    return *folders;
}

// The cache's own lock, held while a folder is made and locked, and while earlier ones are
// removed: a folder is never seen by a removal between being made and being locked.
class CacheLock {
  public:
    explicit CacheLock(const std::string& root)
        : fd_(::open((root + "/.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600)) {
        if (fd_ >= 0)
            while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
            }
    }
    ~CacheLock() {
        if (fd_ >= 0) ::close(fd_);
    }
    CacheLock(const CacheLock&) = delete;
    CacheLock& operator=(const CacheLock&) = delete;

  private:
    int fd_;
};

// The folder opened and locked `how`; -1 with errno set when either fails.
int lockedFolder(const std::string& folder, int how) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0 && ::flock(fd, how) != 0) {
        const int why = errno;
        ::close(fd);
        errno = why;
        return -1;
    }
    return fd;
}

std::string makeFolder(const std::string& into, const std::string& stem, std::string& why) {
    std::error_code error;
    fs::create_directories(into, error);
    if (error) {
        why = error.message();
        return {};
    }
    std::string pattern = into + "/" + stem + "-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    const CacheLock cache(into);
    if (::mkdtemp(buffer.data()) == nullptr) {
        why = std::generic_category().message(errno);
        return {};
    }
    // The canonical form: the secure extraction refuses any link on the way, ours included.
    const fs::path real = fs::canonical(buffer.data(), error);
    if (error) {
        why = error.message();
        fs::remove(buffer.data(), error);
        return {};
    }
    const int fd = lockedFolder(real.string(), LOCK_SH);
    if (fd < 0) {
        why = std::generic_category().message(errno);
        fs::remove(buffer.data(), error);
        return {};
    }
    const std::lock_guard lock(heldLock);
    held()[real.string()] = fd;
    return real.string();
}

}  // namespace

void releaseUnpacking(const std::string& folder) {
    const std::lock_guard lock(heldLock);
    const auto it = held().find(folder);
    if (it == held().end()) return;
    ::close(it->second);
    held().erase(it);
}

bool isZipArchive(const std::string& path) {
    const ReadFd file(path, O_NONBLOCK);
    struct stat info {};
    if (file.get() < 0 || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    char head[4] = {};
    return ::pread(file.get(), head, sizeof head, 0) == 4 && head[0] == 'P' && head[1] == 'K' &&
           ((head[2] == 3 && head[3] == 4) || (head[2] == 5 && head[3] == 6));
}

std::string unpackRoot() {
    const char* cache = std::getenv("XDG_CACHE_HOME");
    std::string base;
    if (cache != nullptr && cache[0] == '/') {
        base = cache;
    } else {
        const char* home = std::getenv("HOME");
        base = std::string(home != nullptr && home[0] == '/' ? home : "/tmp") + "/.cache";
    }
    return base + "/pathwright/unpacked";
}

BuildResult<std::string> unpackZip(const std::string& archivePath, const std::string& into,
                                   const std::function<void(double)>& progress) {
    const Utf8Names utf8Names;
    const std::string name = archiveName(archivePath);
    std::string why;
    const ArchiveLibrary* loaded = base::archiveLibrary(&why);
    if (loaded == nullptr)
        return failure("The archive " + name + " could not be read: " + why + ".");
    const ArchiveLibrary& libarchive = *loaded;
    auto planned = plan(libarchive, archivePath);
    if (!planned) return planned.error();
    // Only what a map reader reads is written: an archive's other entries (a manual, an
    // installer) cost a download's room and time for nothing.
    const std::optional<std::set<std::string>> used = usedFiles(planned.value());
    const std::set<std::string> usedFolders = used ? foldersOf(*used) : std::set<std::string>();
    // A faked zip64 size must not wrap the sum round to a small total that passes the
    // free-space check.
    uint64_t bytes = 0;
    for (const auto& [file, size] : planned.value().files)
        if (!used || used->count(file)) bytes = saturatingSum(bytes, size);

    std::string stem(text::deletingPathExtension(name));
    if (stem.empty()) stem = "archive";
    const std::string folder = makeFolder(into, stem, why);
    if (folder.empty())
        return failure("Could not make a folder to unpack " + name + " into: " + why + ".");
    struct Cleanup {
        std::string folder;
        bool keep = false;
        ~Cleanup() {
            if (keep) return;
            releaseUnpacking(folder);
            std::error_code ignored;
            fs::remove_all(folder, ignored);
        }
    } cleanup{folder};

    struct statvfs space {};
    if (base::systemCalls().statvfs(folder.c_str(), &space) != 0)
        return failure("Could not tell the free space for unpacking " + name + ": " +
                       std::generic_category().message(errno) + ".");
    const uint64_t free = static_cast<uint64_t>(space.f_bavail) * space.f_frsize;
    const uint64_t needed = saturatingSum(bytes, kSpareBytes);
    if (needed > free)
        return failure("The archive " + name + " needs " + std::to_string(needed >> 20) +
                       " MB to unpack, and the disk has only " + std::to_string(free >> 20) +
                       " MB free.");
    uint64_t room = free - kSpareBytes;

    Reader reader = openZip(libarchive, archivePath, why);
    if (!reader) return failure("The archive " + name + " could not be read: " + why + ".");
    Writer writer = base::newArchiveDiskWriter(libarchive);
    libarchive.archive_write_disk_set_options(writer.get(), ARCHIVE_EXTRACT_SECURE_SYMLINKS |
                                                                ARCHIVE_EXTRACT_SECURE_NODOTDOT |
                                                                ARCHIVE_EXTRACT_NO_OVERWRITE);
    Taken names;
    UnpackProgress shown(progress, bytes);
    archive_entry* entry = nullptr;
    int status = ARCHIVE_OK;
    while ((status = nextHeader(libarchive, reader.get(), &entry)) == ARCHIVE_OK) {
        // Checked again: the file may have changed since the first pass.
        Checked checked;
        if (auto refused = check(libarchive, entry, name, names, checked)) return failure(*refused);
        if (used && !used->count(checked.relative) && !usedFolders.count(checked.relative))
            continue;
        libarchive.archive_entry_set_pathname(entry, (folder + "/" + checked.relative).c_str());
        if (!checked.hardlink.empty())
            libarchive.archive_entry_set_hardlink(entry, (folder + "/" + checked.hardlink).c_str());
        if (!checked.symlink.empty())
            libarchive.archive_entry_set_symlink(entry, checked.symlink.c_str());
        // Permissions and owners from elsewhere mean nothing here: files readable, folders
        // enterable, for this user.
        libarchive.archive_entry_set_perm(
            entry, libarchive.archive_entry_filetype(entry) == AE_IFDIR ? 0755 : 0644);
        if (libarchive.archive_write_header(writer.get(), entry) != ARCHIVE_OK)
            return failure("The archive " + name + " could not be unpacked: " +
                           libraryText(libarchive, writer.get()) + ".");
        if (isPlainFile(libarchive, entry)) {
            const uint64_t most = libarchive.archive_entry_size_is_set(entry)
                                      ? std::min(saidSize(libarchive, entry), room)
                                      : room;
            uint64_t copied = 0;
            if (!copyData(libarchive, reader.get(), writer.get(), most, copied, shown, why))
                return failure("The archive " + name + " could not be unpacked: " + why + ".");
            room -= std::min(room, copied);
        }
        if (libarchive.archive_write_finish_entry(writer.get()) < ARCHIVE_WARN)
            return failure("The archive " + name + " could not be unpacked: " +
                           libraryText(libarchive, writer.get()) + ".");
    }
    if (status != ARCHIVE_EOF)
        return failure("The archive " + name +
                       " could not be read: " + libraryText(libarchive, reader.get()) + ".");
    if (libarchive.archive_write_close(writer.get()) != ARCHIVE_OK)
        return failure("The archive " + name +
                       " could not be unpacked: " + libraryText(libarchive, writer.get()) + ".");
    cleanup.keep = true;
    shown.finish();
    return folder;
}

void removeEarlierUnpackings(const std::string& root, const std::string& stem,
                             const std::string& keep) {
    // `keep` is canonical: the cache folder may be reached through a link.
    std::error_code error;
    const fs::path real = fs::canonical(root, error);
    if (error) return;
    const CacheLock cache(real.string());
    for (fs::directory_iterator it(real, error), end; !error && it != end; it.increment(error)) {
        const std::string entry = it->path().string();
        const std::string name = it->path().filename().string();
        // Any unpacking no run holds is one a killed run left; ours of the same name is replaced.
        if (entry == keep || name.size() < 8 || name[name.size() - 7] != '-' ||
            !it->is_directory(error))
            continue;
        if (name.size() == stem.size() + 7 && name.rfind(stem + "-", 0) == 0)
            releaseUnpacking(entry);
        std::error_code ignored;
        const int fd = lockedFolder(entry, LOCK_EX | LOCK_NB);
        if (fd < 0 && errno == EWOULDBLOCK) continue;  // another run still reads it
        fs::remove_all(entry, ignored);
        if (fd >= 0) ::close(fd);
    }
}

void removeOwnUnpackings() {
    std::map<std::string, int> own;
    {
        const std::lock_guard lock(heldLock);
        own.swap(held());
    }
    for (const auto& [folder, fd] : own) {
        ::close(fd);
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
}

}  // namespace pathwright::core::img_build
