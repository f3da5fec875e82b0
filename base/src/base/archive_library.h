// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <archive.h>
#include <archive_entry.h>

#include <memory>
#include <string>

#include "base/result.h"

// Every libarchive function the program calls; each becomes a member of ArchiveLibrary of its own
// name and type.
#define PW_ARCHIVE_FUNCTIONS(X)                 \
    X(archive_read_new)                         \
    X(archive_read_support_format_zip)          \
    X(archive_read_support_format_zip_seekable) \
    X(archive_read_support_format_tar)          \
    X(archive_read_support_filter_gzip)         \
    X(archive_read_support_filter_xz)           \
    X(archive_read_support_filter_zstd)         \
    X(archive_read_open_filename)               \
    X(archive_read_next_header)                 \
    X(archive_read_data)                        \
    X(archive_read_data_block)                  \
    X(archive_read_data_skip)                   \
    X(archive_read_free)                        \
    X(archive_filter_bytes)                     \
    X(archive_error_string)                     \
    X(archive_errno)                            \
    X(archive_write_disk_new)                   \
    X(archive_write_disk_set_options)           \
    X(archive_write_header)                     \
    X(archive_write_data_block)                 \
    X(archive_write_finish_entry)               \
    X(archive_write_close)                      \
    X(archive_write_free)                       \
    X(archive_entry_pathname)                   \
    X(archive_entry_pathname_utf8)              \
    X(archive_entry_hardlink)                   \
    X(archive_entry_hardlink_utf8)              \
    X(archive_entry_symlink)                    \
    X(archive_entry_symlink_utf8)               \
    X(archive_entry_filetype)                   \
    X(archive_entry_mode)                       \
    X(archive_entry_size)                       \
    X(archive_entry_size_is_set)                \
    X(archive_entry_set_pathname)               \
    X(archive_entry_set_hardlink)               \
    X(archive_entry_set_symlink)                \
    X(archive_entry_set_perm)

namespace pathwright::base {

/// libarchive's functions, called through pointers. The library is loaded on first use: with the
/// libraries it brings (nettle, lzma, zstd, libxml2 and more) it costs a start near 2 ms, and a
/// start that reads no archive (the window up to its first paint, most commands) never loads it.
struct ArchiveLibrary {
#define PW_ARCHIVE_MEMBER(name) decltype(&::name) name = nullptr;
    PW_ARCHIVE_FUNCTIONS(PW_ARCHIVE_MEMBER)
#undef PW_ARCHIVE_MEMBER
};

/// A reader or a writer of libarchive's, freed through the library that made it.
struct ArchiveFree {
    decltype(&::archive_read_free) free = nullptr;
    void operator()(archive* a) const { free(a); }
};
using ArchiveHandle = std::unique_ptr<archive, ArchiveFree>;

/// A new reader and a new writer to disk of `library`'s, each freed through it.
inline ArchiveHandle newArchiveReader(const ArchiveLibrary& library) {
    return {library.archive_read_new(), {library.archive_read_free}};
}
inline ArchiveHandle newArchiveDiskWriter(const ArchiveLibrary& library) {
    return {library.archive_write_disk_new(), {library.archive_write_free}};
}

/// The file the program loads: the library's soname.
inline constexpr const char* archiveLibraryFile = "libarchive.so.13";

/// libarchive, loaded by the first call (from any thread) and kept; null when it cannot be
/// loaded, with "could not load libarchive: " and the loader's reason in `why`.
const ArchiveLibrary* archiveLibrary(std::string* why = nullptr);

/// Loads libarchive's functions from `file` (a name the loader searches for, or a path), each
/// call anew; archiveLibrary() is this for archiveLibraryFile, once.
Result<ArchiveLibrary, std::string> loadArchiveLibrary(const char* file);

}  // namespace pathwright::base
