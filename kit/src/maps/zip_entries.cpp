#include "maps/zip_entries.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace pathwright::kit::ZipEntries {
namespace {

namespace fs = std::filesystem;

struct ZipReaderFree {
    void operator()(archive* a) const { archive_read_free(a); }
};
using ZipReader = std::unique_ptr<archive, ZipReaderFree>;

std::string zipErrorText(archive* a) {
    const char* text = archive_error_string(a);
    return text ? text : "not a zip archive";
}

base::Result<ZipReader, Failure> openZip(const fs::path& path) {
    ZipReader reader(archive_read_new());
    archive_read_support_format_zip(reader.get());
    if (archive_read_open_filename(reader.get(), path.c_str(), 1 << 20) != ARCHIVE_OK)
        return Failure{Failure::Kind::unreadable, zipErrorText(reader.get())};
    return reader;
}

std::string entryName(archive_entry* entry) {
    if (const char* utf8 = archive_entry_pathname_utf8(entry)) return utf8;
    const char* plain = archive_entry_pathname(entry);
    return plain ? plain : "";
}

struct FileClose {
    int fd = -1;
    ~FileClose() {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

std::string lastComponent(const std::string& name) {
    const auto slash = name.find_last_of('/');
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

base::Result<std::vector<Entry>, Failure> list(const fs::path& path) {
    auto reader = openZip(path);
    if (!reader) return reader.error();
    std::vector<Entry> entries;
    archive_entry* entry = nullptr;
    while (true) {
        const int status = archive_read_next_header(reader->get(), &entry);
        if (status == ARCHIVE_EOF) break;
        if (status < ARCHIVE_WARN) {
            if (!entries.empty()) break;  // a damaged tail: what was listed is still good
            return Failure{Failure::Kind::unreadable, zipErrorText(reader->get())};
        }
        Entry listed;
        listed.name = entryName(entry);
        listed.folder = archive_entry_filetype(entry) == AE_IFDIR || listed.name.ends_with('/');
        if (archive_entry_size_is_set(entry))
            listed.size = static_cast<std::uint64_t>(archive_entry_size(entry));
        entries.push_back(std::move(listed));
    }
    return entries;
}

base::Result<fs::path, Failure> extract(const fs::path& path, const std::string& name,
                                        const fs::path& folder, std::uint64_t mostBytes) {
    const std::string last = lastComponent(name);
    if (last.empty() || last == "." || last == "..")
        return Failure{Failure::Kind::badName, "refused entry name \"" + name + "\""};
    auto reader = openZip(path);
    if (!reader) return reader.error();
    archive_entry* entry = nullptr;
    while (true) {
        const int status = archive_read_next_header(reader->get(), &entry);
        if (status == ARCHIVE_EOF)
            return Failure{Failure::Kind::noSuchEntry, "no entry \"" + name + "\""};
        if (status < ARCHIVE_WARN)
            return Failure{Failure::Kind::unreadable, zipErrorText(reader->get())};
        if (entryName(entry) == name && archive_entry_filetype(entry) == AE_IFREG) break;
    }
    if (archive_entry_size_is_set(entry) &&
        static_cast<std::uint64_t>(archive_entry_size(entry)) > mostBytes)
        return Failure{Failure::Kind::tooBig, std::to_string(archive_entry_size(entry)) + " bytes"};

    const fs::path target = folder / last;
    FileClose out{
        ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644)};
    if (out.fd < 0)
        return Failure{Failure::Kind::cannotWrite, target.string() + ": " + std::strerror(errno)};
    auto fail = [&](Failure failure) -> base::Result<fs::path, Failure> {
        ::close(out.fd);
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
        const int status = archive_read_data_block(reader->get(), &block, &size, &offset);
        if (status == ARCHIVE_EOF) break;
        if (status < ARCHIVE_WARN)
            return fail({Failure::Kind::unreadable, zipErrorText(reader->get())});
        // Sparse blocks come with their offset; zip entries are dense, but keep the position.
        if (static_cast<std::uint64_t>(offset) != written && ::lseek(out.fd, offset, SEEK_SET) < 0)
            return fail({Failure::Kind::cannotWrite, std::strerror(errno)});
        written = static_cast<std::uint64_t>(offset);
        if (written + size > mostBytes)
            return fail(
                {Failure::Kind::tooBig, "more than " + std::to_string(mostBytes) + " bytes"});
        const auto* bytes = static_cast<const char*>(block);
        for (std::size_t done = 0; done < size;) {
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
    if (::ftruncate(out.fd, static_cast<off_t>(written)) != 0)
        return fail({Failure::Kind::cannotWrite, target.string() + ": " + std::strerror(errno)});
    const int closed = ::close(out.fd);
    out.fd = -1;
    if (closed != 0)
        return fail({Failure::Kind::cannotWrite, target.string() + ": " + std::strerror(errno)});
    return target;
}

}  // namespace pathwright::kit::ZipEntries
