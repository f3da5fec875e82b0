// SPDX-License-Identifier: GPL-3.0-or-later
#include "update/unpack.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <set>
#include <vector>

#include "base/archive_library.h"

namespace pathwright::kit {
namespace {
namespace fs = std::filesystem;

// The entry's name as parts below the target, or nothing when it would leave it.
std::optional<std::vector<std::string>> safeParts(std::string_view name) {
    // An absolute name would start from the root and not from the target, so it is refused before
    // it is split.
    if (name.empty() || name.front() == '/') return std::nullopt;
    std::vector<std::string> parts;
    std::size_t at = 0;
    while (at <= name.size()) {
        const auto slash = std::min(name.find('/', at), name.size());
        std::string part(name.substr(at, slash - at));
        at = slash + 1;
        // Empty and "." parts are dropped, so "./lib//a" and "lib/a" give the same parts. The
        // lookup of links in unpackArchive relies on that one spelling.
        if (part.empty() || part == ".") continue;
        if (part == ".." || part.find('\\') != std::string::npos) return std::nullopt;
        parts.push_back(std::move(part));
    }
    // A name such as "./" stands for the target itself and has no part left, so it is refused too.
    if (parts.empty()) return std::nullopt;
    return parts;
}

// A link target that stays inside the target when resolved from the link's own folder.
bool staysInside(const std::vector<std::string>& linkParts, std::string_view target) {
    if (target.empty() || target.front() == '/') return false;
    // Depth counts the folders between the target and the place reached, starting at the link's
    // own folder. For a link a/b/c it starts at 2: "../../x" goes 1, 0, 1 and passes, while
    // "../../../x" reaches -1 and is refused. It is checked at each part, so a path that climbs
    // out and comes back in is refused as well.
    long depth = static_cast<long>(linkParts.size()) - 1;
    std::size_t at = 0;
    while (at <= target.size()) {
        const auto slash = std::min(target.find('/', at), target.size());
        const std::string_view part = target.substr(at, slash - at);
        at = slash + 1;
        if (part.empty() || part == ".") continue;
        depth += part == ".." ? -1 : 1;
        if (depth < 0) return false;
    }
    return true;
}

std::string systemText(int number) { return std::strerror(number); }

}  // namespace

// Unpacks entry by entry in archive order and stops at the first one it refuses or can't write.
// What was unpacked before that stays in `into`, so after an error the caller has a partial folder
// to deal with. Names are checked before anything is made for an entry, and the size limit counts
// the bytes really unpacked, not the sizes the archive states.
base::Result<void, std::string> unpackArchive(const fs::path& archivePath, const fs::path& into,
                                              UnpackLimits limits) {
    std::string why;
    const base::ArchiveLibrary* loaded = base::archiveLibrary(&why);
    if (loaded == nullptr) return why;
    const base::ArchiveLibrary& libarchive = *loaded;
    const base::ArchiveHandle reader = base::newArchiveReader(libarchive);
    // Only zip and tar, plain or packed with gzip, xz or zstd, are turned on; an archive of
    // another kind fails to open or to give its first entry.
    libarchive.archive_read_support_format_zip(reader.get());
    libarchive.archive_read_support_format_tar(reader.get());
    libarchive.archive_read_support_filter_gzip(reader.get());
    libarchive.archive_read_support_filter_xz(reader.get());
    libarchive.archive_read_support_filter_zstd(reader.get());
    const auto errorText = [&](const char* otherwise) {
        const char* said = libarchive.archive_error_string(reader.get());
        return std::string(said ? said : otherwise);
    };
    if (libarchive.archive_read_open_filename(reader.get(), archivePath.c_str(), 1 << 16) !=
        ARCHIVE_OK)
        return errorText("not an archive");
    std::error_code error;
    fs::create_directories(into, error);
    if (error) return "could not make " + into.string() + ": " + error.message();

    // Paths made as links: nothing may be written through one.
    std::set<std::string> links;
    std::uint64_t total = 0;
    std::vector<char> buffer(1 << 16);
    archive_entry* entry = nullptr;
    while (true) {
        const int status = libarchive.archive_read_next_header(reader.get(), &entry);
        if (status == ARCHIVE_EOF) break;
        // The library's codes are negative and fall as they get worse, so an entry that came with
        // a mere warning is still unpacked.
        if (status < ARCHIVE_WARN) return errorText("a damaged entry");
        const char* rawName = libarchive.archive_entry_pathname(entry);
        const std::string name = rawName ? rawName : "";
        const auto parts = safeParts(name);
        if (!parts) return "the entry \"" + name + "\" would land outside the folder";
        std::string walked;
        // Looks up each folder on the way to the entry, not the entry itself: for a/b/c it checks
        // "a" and "a/b". If "a" was made as a link, writing a/b/c would put the file wherever that
        // link leads.
        for (std::size_t i = 0; i + 1 < parts->size(); ++i) {
            walked += (i ? "/" : "") + (*parts)[i];
            if (links.count(walked)) return "the entry \"" + name + "\" goes through a link";
        }
        const std::string relative = walked.empty() ? parts->back() : walked + "/" + parts->back();
        // The entry's own path is checked apart from its folders, since mkdir answers EEXIST for a
        // link too and the folder case below accepts that answer.
        if (links.count(relative)) return "the entry \"" + name + "\" goes through a link";
        const fs::path target = into / relative;
        const mode_t mode = libarchive.archive_entry_mode(entry);
        const mode_t permissions = mode & 07777;
        // Set-user-ID and set-group-ID refuse the whole archive; the sticky bit is merely masked
        // off when the entry is made.
        if (permissions & (S_ISUID | S_ISGID))
            return "the entry \"" + name + "\" would run with other rights";
        // This has to come before the switch, because the type bits of the mode do not tell a hard
        // link from an ordinary file.
        if (libarchive.archive_entry_hardlink(entry))
            return "the entry \"" + name + "\" is a hard link";
        // An archive may list a file before its folder or leave the folder out, so missing parents
        // are made here with default permissions.
        fs::create_directories(target.parent_path(), error);
        if (error)
            return "could not make " + target.parent_path().string() + ": " + error.message();

        switch (mode & S_IFMT) {
            case S_IFDIR:
                // The owner always gets full access, or a folder stored as 0555 would take no
                // files from later entries. EEXIST is fine: the folder may have been made as a
                // parent already, and it then keeps the mode it has.
                if (::mkdir(target.c_str(), (permissions & 0777) | 0700) != 0 && errno != EEXIST)
                    return "could not make " + target.string() + ": " + systemText(errno);
                break;
            case S_IFLNK: {
                const char* rawTarget = libarchive.archive_entry_symlink(entry);
                const std::string linkTarget = rawTarget ? rawTarget : "";
                if (!staysInside(*parts, linkTarget))
                    return "the link \"" + name + "\" leads outside the folder";
                if (::symlink(linkTarget.c_str(), target.c_str()) != 0)
                    return "could not make the link " + target.string() + ": " + systemText(errno);
                // Remembered only once the link exists, under the same joined spelling the checks
                // above look up.
                links.insert(relative);
                break;
            }
            case S_IFREG: {
                // O_EXCL makes a second entry of the same name fail instead of overwriting the
                // first. The mode given here is still cut by the process's umask.
                const int fd =
                    ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                           permissions & 0777);
                if (fd < 0) return "could not write " + target.string() + ": " + systemText(errno);
                while (true) {
                    const la_ssize_t got =
                        libarchive.archive_read_data(reader.get(), buffer.data(), buffer.size());
                    if (got == 0) break;
                    if (got < 0) {
                        ::close(fd);
                        return errorText("a damaged entry");
                    }
                    // The total runs over all entries and is tested before the piece is written,
                    // so the bytes on disk never pass the limit, even with many small files.
                    total += static_cast<std::uint64_t>(got);
                    if (total > limits.totalBytes) {
                        ::close(fd);
                        return "it unpacks to more than " +
                               std::to_string(limits.totalBytes >> 20) + " MiB";
                    }
                    const char* at = buffer.data();
                    std::size_t left = static_cast<std::size_t>(got);
                    // A write may take only part of the piece: of 65536 bytes it might take 4096,
                    // and the loop goes on with the other 61440. One interrupted by a signal
                    // before it wrote anything is simply repeated.
                    while (left > 0) {
                        const auto written = ::write(fd, at, left);
                        if (written < 0 && errno == EINTR) continue;
                        if (written <= 0) {
                            // Saved first, because close may change errno.
                            const int number = errno;
                            ::close(fd);
                            return "could not write " + target.string() + ": " + systemText(number);
                        }
                        at += written;
                        left -= static_cast<std::size_t>(written);
                    }
                }
                ::close(fd);
                break;
            }
            // Devices, pipes and sockets end here, and so does an entry that states no type.
            default:
                return "the entry \"" + name + "\" is not a file, folder or link";
        }
    }
    return {};
}

}  // namespace pathwright::kit
