// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <dirent.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

// Writing the files we keep so that a reader sees the old file or the new one, never half of
// either: an exclusive temporary beside the file, every byte written, fsync, rename, fsync of the
// folder. Every step goes through one seam of system calls, so tests can cut it anywhere.
namespace pathwright::base {

/// The system calls file writing makes. Each behaves like the C library's call: -1 (or null) with
/// errno set on failure. A test derives from it to make any step fail.
class SystemCalls {
  public:
    virtual ~SystemCalls() = default;

    virtual int open(const char* path, int flags, mode_t mode);
    virtual ssize_t read(int fd, void* buffer, std::size_t count);
    virtual ssize_t write(int fd, const void* bytes, std::size_t count);
    virtual int fsync(int fd);
    virtual int fchmod(int fd, mode_t mode);
    virtual int close(int fd);
    virtual int lstat(const char* path, struct stat* out);
    virtual int stat(const char* path, struct stat* out);
    virtual int fstat(int fd, struct stat* out);
    /// renameat2 with RENAME_NOREPLACE: EEXIST rather than replace the destination; EINVAL,
    /// ENOTSUP or ENOSYS where the file system cannot rename so.
    virtual int renameNoReplace(const char* from, const char* to);
    virtual int rename(const char* from, const char* to);
    virtual int unlink(const char* path);
    virtual int mkdir(const char* path, mode_t mode);
    virtual DIR* opendir(const char* path);
    virtual struct dirent* readdir(DIR* folder);
    virtual int closedir(DIR* folder);
    /// lstat of a name in a folder open for reading (fstatat on its descriptor, not following a
    /// link): a listing need not walk the whole path again for every entry.
    virtual int lstatIn(DIR* folder, const char* name, struct stat* out);
    virtual int statvfs(const char* path, struct statvfs* out);

    /// The real calls; shared and stateless.
    static SystemCalls& real();
};

/// The calls in use: the real ones, unless a test has put others in place.
SystemCalls& systemCalls();

/// Puts other calls in place of those in use for as long as it lives (tests only).
class UseSystemCalls {
  public:
    explicit UseSystemCalls(SystemCalls& calls);
    ~UseSystemCalls();
    UseSystemCalls(const UseSystemCalls&) = delete;
    UseSystemCalls& operator=(const UseSystemCalls&) = delete;

  private:
    SystemCalls* before_;
};

/// The step of a stored write that failed.
enum class StoreStep { folder, create, read, write, mode, sync, close, rename };

/// Why a stored write failed. Whatever the step, the temporary file is gone again and the
/// destination is as it was.
struct StoreError {
    StoreStep step = StoreStep::create;
    int number = 0;                   ///< the errno; EEXIST from `rename` when asked not to replace
    std::filesystem::path temporary;  ///< empty when none was made
    /// The errno when the temporary file could not be removed again and is left behind; 0 when
    /// it is gone.
    int leftover = 0;
    /// The system's text of the errno ("No space left on device").
    std::string systemText() const;
};

struct StoreOptions {
    /// The file's exact permissions; without, 0666 less the umask, as for any new file.
    std::optional<mode_t> mode;
    /// Fail (EEXIST at `rename`) rather than replace a file already at the destination.
    bool noReplace = false;
    /// Make the destination's missing folders first.
    bool makeFolders = false;
    /// The temporary file's name in the destination's folder, for a writer whose leftovers must
    /// have a form of its own; without, a fresh ".NAME.XXXXXXXXXXXX.part".
    std::string temporaryName;
    /// The permissions the temporary file is created with, less the umask.
    mode_t createMode = 0666;
    /// Flush the folder after the rename; off for a writer that changes more in the folder
    /// first and flushes it itself.
    bool folderSync = true;
    /// The system calls to make; without, those in use (systemCalls()). For a writer that is
    /// handed its calls, as the drive code is.
    SystemCalls* calls = nullptr;
};

/// Writes `bytes` as the whole content of `destination`.
Result<void, StoreError> storeFile(const std::filesystem::path& destination, std::string_view bytes,
                                   const StoreOptions& options = {});

/// Copies the file at `from` as the whole content of `destination`, with the permissions of `from`
/// unless the options set others; `read` is the step when `from` cannot be opened or read.
Result<void, StoreError> storeCopy(const std::filesystem::path& from,
                                   const std::filesystem::path& destination,
                                   const StoreOptions& options = {});

/// A file being written under a temporary name beside its destination, for writers that stream
/// their bytes; removed again unless put in place.
class StoredFile {
  public:
    /// Creates the temporary file exclusively (another name when one is taken).
    static Result<StoredFile, StoreError> create(std::filesystem::path destination,
                                                 StoreOptions options = {});
    StoredFile(StoredFile&& other) noexcept;
    StoredFile& operator=(StoredFile&& other) noexcept;
    ~StoredFile();

    int fd() const { return fd_; }
    const std::filesystem::path& temporary() const { return temporary_; }
    const std::filesystem::path& destination() const { return destination_; }

    /// Writes all the bytes; a failure removes the temporary file.
    Result<void, StoreError> write(std::string_view bytes);
    /// Sets the mode, fsync, close, rename over the destination and fsync of the folder; a failure
    /// removes the temporary file.
    Result<void, StoreError> commit();
    /// Closes and removes the temporary file; the destination is left alone. 0, or the errno
    /// when the temporary file could not be removed.
    int abandon();

  private:
    friend Result<void, StoreError> putInPlace(const std::filesystem::path&,
                                               const std::filesystem::path&, const StoreOptions&);
    friend Result<void, StoreError> storeCopy(const std::filesystem::path&,
                                              const std::filesystem::path&, const StoreOptions&);
    StoredFile(std::filesystem::path destination, std::filesystem::path temporary, int fd,
               StoreOptions options);
    StoreError failed(StoreStep step, int number);
    SystemCalls& calls() const { return options_.calls ? *options_.calls : systemCalls(); }

    std::filesystem::path destination_;
    std::filesystem::path temporary_;
    int fd_ = -1;
    StoreOptions options_;
};

/// Puts a finished file that its writer made itself in place of `destination`, as commit() does;
/// the temporary file is removed when it fails.
Result<void, StoreError> putInPlace(const std::filesystem::path& temporary,
                                    const std::filesystem::path& destination,
                                    const StoreOptions& options = {});

/// Renames without ever replacing `to`; where the file system cannot rename so, a look and then a
/// plain rename. 0, or the errno (EEXIST when `to` is there).
int renameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to);
int renameNoReplace(SystemCalls& calls, const std::filesystem::path& from,
                    const std::filesystem::path& to);

/// Moves a file that could not be read aside, as its name + ".unreadable" (then ".unreadable 2",
/// ...), never over an earlier one. Where it went, or nothing when it could not be moved.
std::optional<std::filesystem::path> setAside(const std::filesystem::path& path);

/// Writes all the bytes to `fd`, past short writes and EINTR; false with errno set.
bool writeAll(int fd, std::string_view bytes);
bool writeAll(SystemCalls& calls, int fd, std::string_view bytes);

/// Flushes a folder's entries (a rename lasts only once they are on disk); false with errno set.
bool syncFolder(const std::filesystem::path& folder);
bool syncFolder(SystemCalls& calls, const std::filesystem::path& folder);

/// Flushes the bytes of the file at `path` (opened for reading only); false with errno set.
bool syncFile(const std::filesystem::path& path);

/// A fresh hidden name for a temporary file beside `name`, within the 255 bytes of a file name.
std::string temporaryNameFor(std::string_view name);
/// Whether `candidate` is of the form temporaryNameFor gives for `name`.
bool isTemporaryNameFor(std::string_view candidate, std::string_view name);

}  // namespace pathwright::base
