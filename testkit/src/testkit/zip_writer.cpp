// SPDX-License-Identifier: GPL-3.0-or-later
#include "testkit/zip_writer.h"

#include <archive.h>
#include <archive_entry.h>

#include <fstream>
#include <memory>
#include <stdexcept>

namespace pathwright::testkit {
namespace {

// Writes zip files through libarchive, either from byte strings in memory or by streaming one file
// from disk. Both public functions open a writer, add a header for an entry, send that entry's
// data and then close the archive. The order matters, because data belongs to the header written
// last. The writer is held in a unique_ptr with this deleter, so it is also freed when a helper
// throws.
struct ZipWriterFree {
    void operator()(archive* a) const { archive_write_free(a); }
};

std::unique_ptr<archive, ZipWriterFree> openZipWriter(const std::filesystem::path& zip,
                                                      bool store) {
    std::unique_ptr<archive, ZipWriterFree> writer(archive_write_new());
    archive_write_set_format_zip(writer.get());
    if (store) archive_write_set_format_option(writer.get(), "zip", "compression", "store");
    if (archive_write_open_filename(writer.get(), zip.c_str()) != ARCHIVE_OK)
        throw std::runtime_error("cannot write " + zip.string());
    return writer;
}

void addZipHeader(archive* writer, const std::string& name, std::int64_t size) {
    std::unique_ptr<archive_entry, void (*)(archive_entry*)> entry(archive_entry_new(),
                                                                   archive_entry_free);
    archive_entry_set_pathname(entry.get(), name.c_str());
    // The trailing slash alone decides the type, so "a/" is a folder with size 0 and "a" a regular
    // file.
    const bool folder = name.ends_with('/');
    archive_entry_set_filetype(entry.get(), folder ? AE_IFDIR : AE_IFREG);
    archive_entry_set_perm(entry.get(), folder ? 0755 : 0644);
    archive_entry_set_size(entry.get(), folder ? 0 : size);
    if (archive_write_header(writer, entry.get()) != ARCHIVE_OK)
        throw std::runtime_error("cannot add " + name);
}

}  // namespace

void writeZip(const std::filesystem::path& zip,
              const std::vector<std::pair<std::string, std::string>>& entries) {
    auto writer = openZipWriter(zip, false);
    for (const auto& [name, bytes] : entries) {
        addZipHeader(writer.get(), name, static_cast<std::int64_t>(bytes.size()));
        if (!name.ends_with('/') && !bytes.empty())
            archive_write_data(writer.get(), bytes.data(), bytes.size());
    }
    archive_write_close(writer.get());
}

void writeZipOfFile(const std::filesystem::path& zip, const std::string& name,
                    const std::filesystem::path& file, bool store) {
    auto writer = openZipWriter(zip, store);
    // The size goes into the header before any data is read, so the file must not change during
    // the copy.
    addZipHeader(writer.get(), name, static_cast<std::int64_t>(std::filesystem::file_size(file)));
    std::ifstream in(file, std::ios::binary);
    std::vector<char> buffer(1 << 20);
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        // The last read usually comes up short and fails the stream, yet its bytes still count:
        // 2.5 MiB arrives as 1, 1 and 0.5 MiB.
        if (in.gcount() > 0)
            archive_write_data(writer.get(), buffer.data(), static_cast<std::size_t>(in.gcount()));
    }
    archive_write_close(writer.get());
}

}  // namespace pathwright::testkit
