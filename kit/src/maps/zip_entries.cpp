// SPDX-License-Identifier: GPL-3.0-or-later
#include "maps/zip_entries.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "base/archive_library.h"

namespace pathwright::kit::ZipEntries {
namespace {

namespace fs = std::filesystem;
using base::ArchiveLibrary;

// An open archive and the library that reads it.
struct ZipReader {
    // Lists the entries of a zip archive and extracts one of them into a folder, through a
    // libarchive that is looked up at run time and may be missing. list and extract each open the
    // archive anew and read forward from its first header, so calls share no position. Problems
    // come back as a Failure with a kind and a text. Once extract has opened its target, every
    // failure goes through `fail`, which deletes the partial file.
    const ArchiveLibrary& libarchive;
    base::ArchiveHandle reader;
    archive* get() const { return reader.get(); }
};

std::string zipErrorText(const ZipReader& zip) {
    // libarchive returns null when it has recorded no error, and a std::string must not be built
    // from null.
    const char* text = zip.libarchive.archive_error_string(zip.get());
    return text ? text : "not a zip archive";
}

base::Result<ZipReader, Failure> openZip(const fs::path& path) {
    std::string why;
    const ArchiveLibrary* libarchive = base::archiveLibrary(&why);
    if (libarchive == nullptr) return Failure{Failure::Kind::unreadable, why};
    ZipReader zip{*libarchive, base::newArchiveReader(*libarchive)};
    // Only the zip format is switched on, so another kind of archive, such as a tar, is not
    // recognised.
    libarchive->archive_read_support_format_zip(zip.get());
    if (libarchive->archive_read_open_filename(zip.get(), path.c_str(), 1 << 20) != ARCHIVE_OK)
        return Failure{Failure::Kind::unreadable, zipErrorText(zip)};
    return zip;
}

// Prefers the UTF-8 form and falls back to the stored name when there is none. list and extract
// both name entries through this function, so a name taken from list matches again in extract.
std::string entryName(const ArchiveLibrary& libarchive, archive_entry* entry) {
    if (const char* utf8 = libarchive.archive_entry_pathname_utf8(entry)) return utf8;
    const char* plain = libarchive.archive_entry_pathname(entry);
    return plain ? plain : "";
}

// Closes the file on every return path. Whoever closes it earlier must set `fd` to -1, or the
// destructor would close a number that may by then belong to another file.
struct FileClose {
    int fd = -1;
    ~FileClose() {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

std::string lastComponent(const std::string& name) {
    // "maps/a.img" gives "a.img"; "maps/" gives an empty string, which extract refuses.
    const auto slash = name.find_last_of('/');
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

base::Result<std::vector<Entry>, Failure> list(const fs::path& path) {
    auto zip = openZip(path);
    if (!zip) return zip.error();
    const ArchiveLibrary& libarchive = zip->libarchive;
    std::vector<Entry> entries;
    archive_entry* entry = nullptr;
    while (true) {
        const int status = libarchive.archive_read_next_header(zip->get(), &entry);
        if (status == ARCHIVE_EOF) break;
        // libarchive's error codes are negative and fall as the trouble grows, so this catches
        // failed and fatal reads while an entry with a mere warning is still used.
        if (status < ARCHIVE_WARN) {
            if (!entries.empty()) break;  // a damaged tail: what was listed is still good
            return Failure{Failure::Kind::unreadable, zipErrorText(*zip)};
        }
        Entry listed;
        listed.name = entryName(libarchive, entry);
        // Either sign is enough, because a zip may mark a folder only by the slash that ends its
        // name.
        listed.folder =
            libarchive.archive_entry_filetype(entry) == AE_IFDIR || listed.name.ends_with('/');
        // An entry's header may lack its size; `size` then keeps its default.
        if (libarchive.archive_entry_size_is_set(entry))
            listed.size = static_cast<std::uint64_t>(libarchive.archive_entry_size(entry));
        entries.push_back(std::move(listed));
    }
    return entries;
}

base::Result<fs::path, Failure> extract(const fs::path& path, const std::string& name,
                                        const fs::path& folder, std::uint64_t mostBytes) {
    // Only the last part of the name forms the target, so "../../a.img" is written as a.img
    // directly in `folder`. Names that leave no file name are refused before the archive is
    // opened.
    const std::string last = lastComponent(name);
    if (last.empty() || last == "." || last == "..")
        return Failure{Failure::Kind::badName, "refused entry name \"" + name + "\""};
    auto zip = openZip(path);
    if (!zip) return zip.error();
    const ArchiveLibrary& libarchive = zip->libarchive;
    archive_entry* entry = nullptr;
    while (true) {
        const int status = libarchive.archive_read_next_header(zip->get(), &entry);
        if (status == ARCHIVE_EOF)
            return Failure{Failure::Kind::noSuchEntry, "no entry \"" + name + "\""};
        if (status < ARCHIVE_WARN) return Failure{Failure::Kind::unreadable, zipErrorText(*zip)};
        // The whole name is compared, not just its last part. A folder or link of that name is
        // passed over, and of two files with the same name the first wins.
        if (entryName(libarchive, entry) == name &&
            libarchive.archive_entry_filetype(entry) == AE_IFREG)
            break;
    }
    // An early refusal that spares writing anything. The stated size may be absent or wrong, so
    // the loop below counts the real bytes as well.
    if (libarchive.archive_entry_size_is_set(entry) &&
        static_cast<std::uint64_t>(libarchive.archive_entry_size(entry)) > mostBytes)
        return Failure{Failure::Kind::tooBig,
                       std::to_string(libarchive.archive_entry_size(entry)) + " bytes"};

    const fs::path target = folder / last;
    // O_NOFOLLOW makes the open fail when the target is itself a symbolic link. An existing file
    // of that name is emptied here, and `fail` removes it if a later step goes wrong.
    FileClose out{
        ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644)};
    if (out.fd < 0)
        return Failure{Failure::Kind::cannotWrite, target.string() + ": " + std::strerror(errno)};
    auto fail = [&](Failure failure) -> base::Result<fs::path, Failure> {
        ::close(out.fd);
        // Keeps FileClose from closing the descriptor a second time. The Failure was built before
        // this lambda ran, so the close above cannot change the errno text in it.
        out.fd = -1;
        std::error_code ignored;
        fs::remove(target, ignored);
        return failure;
    };
    std::uint64_t written = 0;
    const void* block = nullptr;
    std::size_t size = 0;
    la_int64_t offset = 0;
    while (true) {
        const int status = libarchive.archive_read_data_block(zip->get(), &block, &size, &offset);
        if (status == ARCHIVE_EOF) break;
        if (status < ARCHIVE_WARN) return fail({Failure::Kind::unreadable, zipErrorText(*zip)});
        // Sparse blocks come with their offset; zip entries are dense, but keep the position.
        if (static_cast<std::uint64_t>(offset) != written && ::lseek(out.fd, offset, SEEK_SET) < 0)
            return fail({Failure::Kind::cannotWrite, std::strerror(errno)});
        written = static_cast<std::uint64_t>(offset);
        // Checked before the block is written: with a limit of 100 and 60 bytes done, a block of
        // 40 passes and one of 50 is refused.
        if (written + size > mostBytes)
            return fail(
                {Failure::Kind::tooBig, "more than " + std::to_string(mostBytes) + " bytes"});
        const auto* bytes = static_cast<const char*>(block);
        for (std::size_t done = 0; done < size;) {
            // write may take fewer bytes than asked, so `done` moves on by what was taken; a call
            // interrupted before writing anything is repeated.
            const ssize_t n = ::write(out.fd, bytes + done, size - done);
            if (n < 0) {
                if (errno == EINTR) continue;
                return fail(
                    {Failure::Kind::cannotWrite, target.string() + ": " + std::strerror(errno)});
            }
            done += static_cast<std::size_t>(n);
        }
        written += size;
    }
    // A seek alone does not lengthen a file, so this sets the full length when the data ends in a
    // gap.
    if (::ftruncate(out.fd, static_cast<off_t>(written)) != 0)
        return fail({Failure::Kind::cannotWrite, target.string() + ": " + std::strerror(errno)});
    // close can be the first to report a failed write, so its result is checked before the path is
    // returned.
    const int closed = ::close(out.fd);
    out.fd = -1;
    if (closed != 0)
        return fail({Failure::Kind::cannotWrite, target.string() + ": " + std::strerror(errno)});
    return target;
}

}  // namespace pathwright::kit::ZipEntries
