// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/stored_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <random>
#include <system_error>
#include <utility>

namespace pathwright::base {
namespace fs = std::filesystem;

// Replaces files whole: the bytes go to a temporary beside the destination, which is synced,
// closed and then renamed into place. StoredFile carries that work from create through write to
// commit, and a failed step or a destructor without a commit removes the temporary. storeFile,
// storeCopy and putInPlace run the same sequence for bytes in memory, another file and a temporary
// already written. Opening, writing, syncing and renaming go through a SystemCalls object, either
// the one in the options or the one in use for the whole process.
int SystemCalls::open(const char* path, int flags, mode_t mode) {
    return ::open(path, flags, mode);
}
ssize_t SystemCalls::read(int fd, void* buffer, std::size_t count) {
    return ::read(fd, buffer, count);
}
ssize_t SystemCalls::write(int fd, const void* bytes, std::size_t count) {
    return ::write(fd, bytes, count);
}
int SystemCalls::fsync(int fd) { return ::fsync(fd); }
int SystemCalls::fchmod(int fd, mode_t mode) { return ::fchmod(fd, mode); }
int SystemCalls::close(int fd) { return ::close(fd); }
int SystemCalls::lstat(const char* path, struct stat* out) { return ::lstat(path, out); }
int SystemCalls::stat(const char* path, struct stat* out) { return ::stat(path, out); }
int SystemCalls::fstat(int fd, struct stat* out) { return ::fstat(fd, out); }
// The kernel checks and renames in one step, failing with EEXIST when the target name is taken.
int SystemCalls::renameNoReplace(const char* from, const char* to) {
    return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
}
int SystemCalls::rename(const char* from, const char* to) { return ::rename(from, to); }
int SystemCalls::unlink(const char* path) { return ::unlink(path); }
int SystemCalls::mkdir(const char* path, mode_t mode) { return ::mkdir(path, mode); }
DIR* SystemCalls::opendir(const char* path) { return ::opendir(path); }
struct dirent* SystemCalls::readdir(DIR* folder) {
    return ::readdir(folder);
}
int SystemCalls::closedir(DIR* folder) { return ::closedir(folder); }
// The name is looked up inside the open folder, and a link is described itself, not what it points
// to.
int SystemCalls::lstatIn(DIR* folder, const char* name, struct stat* out) {
    return ::fstatat(::dirfd(folder), name, out, AT_SYMLINK_NOFOLLOW);
}
int SystemCalls::statvfs(const char* path, struct statvfs* out) { return ::statvfs(path, out); }

SystemCalls& SystemCalls::real() {
    static SystemCalls calls;
    return calls;
}

namespace {

// Built on first call, so it is ready even when used while other globals are still being set up.
std::atomic<SystemCalls*>& inUse() {
    static std::atomic<SystemCalls*> calls{&SystemCalls::real()};
    return calls;
}

// O_EXCL with O_CREAT already refuses a link at the name (EEXIST), so no O_NOFOLLOW is needed.
constexpr int createFlags = O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC;

}  // namespace

SystemCalls& systemCalls() { return *inUse().load(); }

// Swaps the calls for every thread of the process and remembers the earlier ones; nested uses must
// end in reverse order, and `calls` must outlive this object.
UseSystemCalls::UseSystemCalls(SystemCalls& calls) : before_(inUse().exchange(&calls)) {}
UseSystemCalls::~UseSystemCalls() { inUse().store(before_); }

std::string StoreError::systemText() const {
    return std::error_code(number, std::generic_category()).message();
}

namespace {

// "." + name + "." + 12 digits + ".part" must stay a legal name of at most 255 bytes: the name is
// cut at a character boundary.
std::string_view temporaryStem(std::string_view name) {
    // This leaves 236 bytes for the name.
    constexpr std::size_t longest = 255 - 1 - 1 - 12 - 5;
    std::size_t kept = std::min(name.size(), longest);
    // A byte of the form 10xxxxxx continues a UTF-8 character. With 237 bytes ending in a two-byte
    // character, name[236] is such a byte, so the cut moves back to 235 and drops the whole
    // character.
    if (kept < name.size()) {
        while (kept > 0 && (static_cast<unsigned char>(name[kept]) & 0xC0) == 0x80) --kept;
    }
    return name.substr(0, kept);
}

constexpr char temporaryDigits[] = "0123456789abcdef";

}  // namespace

std::string temporaryNameFor(std::string_view name) {
    // One generator for each thread, so drawing needs no lock.
    static thread_local std::mt19937_64 chance{std::random_device{}()};
    std::string out = ".";
    out.append(temporaryStem(name));
    out += '.';
    std::uint64_t draw = chance();
    // Each digit uses up the low four bits of the draw, 48 of its 64 bits in all.
    for (int i = 0; i < 12; ++i, draw >>= 4) out += temporaryDigits[draw & 0xF];
    out += ".part";
    return out;
}

bool isTemporaryNameFor(std::string_view candidate, std::string_view name) {
    // The name is cut just as temporaryNameFor cuts it, so temporaries of overlong names are
    // recognised too.
    const std::string_view stem = temporaryStem(name);
    // The length is compared first, which keeps the later indexing in range: even an empty stem
    // needs 19 bytes.
    if (candidate.size() != stem.size() + 1 + 1 + 12 + 5 || candidate.front() != '.' ||
        candidate.substr(1, stem.size()) != stem || candidate[stem.size() + 1] != '.' ||
        !candidate.ends_with(".part"))
        return false;
    const std::string_view digits = candidate.substr(stem.size() + 2, 12);
    return digits.find_first_not_of(temporaryDigits) == std::string_view::npos;
}

bool writeAll(int fd, std::string_view bytes) { return writeAll(systemCalls(), fd, bytes); }

bool writeAll(SystemCalls& sys, int fd, std::string_view bytes) {
    // One write may take only part of the bytes, so the loop goes on with the rest; empty input
    // succeeds without a call.
    while (!bytes.empty()) {
        const ssize_t written = sys.write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (written == 0) {
            // Without this a write that takes nothing would repeat forever, and errno would hold
            // no reason for the caller.
            errno = EIO;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

namespace {

// Opens the path with the flags, fsyncs and closes it; errno is fsync's when that failed.
bool syncOpened(SystemCalls& sys, const char* path, int flags) {
    const int fd = sys.open(path, flags | O_CLOEXEC, 0);
    if (fd < 0) return false;
    const bool synced = sys.fsync(fd) == 0;
    // The close may overwrite errno, so fsync's number is kept across it.
    const int number = errno;
    sys.close(fd);
    errno = number;
    return synced;
}

}  // namespace

bool syncFolder(const fs::path& folder) { return syncFolder(systemCalls(), folder); }

bool syncFolder(SystemCalls& sys, const fs::path& folder) {
    // A bare file name has an empty parent path, which stands for the current folder.
    return syncOpened(sys, folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY);
}

bool syncFile(const fs::path& path) { return syncOpened(systemCalls(), path.c_str(), O_RDONLY); }

int renameNoReplace(const fs::path& from, const fs::path& to) {
    return renameNoReplace(systemCalls(), from, to);
}

// Gives 0 or the errno itself, not -1. Only the three numbers tested below lead to the plain
// rename; others, EEXIST among them, go back to the caller.
int renameNoReplace(SystemCalls& sys, const fs::path& from, const fs::path& to) {
    if (sys.renameNoReplace(from.c_str(), to.c_str()) == 0) return 0;
    const int number = errno;
    if (number != EINVAL && number != ENOTSUP && number != ENOSYS) return number;
    // A file system without the exclusive rename (FAT, some network ones): look once more, then
    // rename plainly.
    struct stat there {};
    // With lstat a dangling link at the target also counts as taken.
    if (sys.lstat(to.c_str(), &there) == 0) return EEXIST;
    if (sys.rename(from.c_str(), to.c_str()) != 0) return errno;
    return 0;
}

StoredFile::StoredFile(fs::path destination, fs::path temporary, int fd, StoreOptions options)
    : destination_(std::move(destination)),
      temporary_(std::move(temporary)),
      fd_(fd),
      options_(std::move(options)) {}

// The other object is left with -1 and an empty path, so its destructor neither closes this
// descriptor nor unlinks this temporary.
StoredFile::StoredFile(StoredFile&& other) noexcept
    : destination_(std::move(other.destination_)),
      temporary_(std::exchange(other.temporary_, {})),
      fd_(std::exchange(other.fd_, -1)),
      options_(std::move(other.options_)) {}

StoredFile& StoredFile::operator=(StoredFile&& other) noexcept {
    if (this != &other) {
        // The unfinished file held so far is closed and removed before its members are
        // overwritten.
        abandon();
        destination_ = std::move(other.destination_);
        temporary_ = std::exchange(other.temporary_, {});
        fd_ = std::exchange(other.fd_, -1);
        options_ = std::move(other.options_);
    }
    return *this;
}

// After a successful commit there is no descriptor or temporary left, so this does nothing.
StoredFile::~StoredFile() { abandon(); }

Result<StoredFile, StoreError> StoredFile::create(fs::path destination, StoreOptions options) {
    const fs::path folder = destination.parent_path();
    if (options.makeFolders && !folder.empty()) {
        std::error_code made;
        fs::create_directories(folder, made);
        if (made) return StoreError{StoreStep::folder, made.value(), {}};
    }
    SystemCalls& sys = options.calls ? *options.calls : systemCalls();
    const bool ownName = !options.temporaryName.empty();
    // A name someone else holds is never written into: only a file we created is ours to remove.
    for (int attempt = 0; attempt < 16; ++attempt) {
        const std::string name =
            ownName ? options.temporaryName : temporaryNameFor(destination.filename().string());
        // It sits in the destination's own folder because a rename cannot cross file systems.
        fs::path temporary = folder / name;
        const int fd = sys.open(temporary.c_str(), createFlags, options.createMode);
        if (fd >= 0) {
            return StoredFile(std::move(destination), std::move(temporary), fd, std::move(options));
        }
        // Only a drawn name that is taken is worth another draw; a name given by the caller gets a
        // single try.
        if (errno != EEXIST || ownName) return StoreError{StoreStep::create, errno, {}};
    }
    return StoreError{StoreStep::create, EEXIST, {}};
}

// The temporary's path is copied into the error before abandon() empties it; `leftover` is 0 when
// the file is gone, else the errno of the unlink.
StoreError StoredFile::failed(StoreStep step, int number) {
    StoreError error{step, number, temporary_};
    error.leftover = abandon();
    return error;
}

// Both members are reset as they are used, so a second call does nothing. A temporary already gone
// counts as removed.
int StoredFile::abandon() {
    SystemCalls& sys = calls();
    if (fd_ >= 0) sys.close(std::exchange(fd_, -1));
    if (temporary_.empty()) return 0;
    if (sys.unlink(std::exchange(temporary_, {}).c_str()) == 0 || errno == ENOENT) return 0;
    return errno;
}

Result<void, StoreError> StoredFile::write(std::string_view bytes) {
    // The descriptor is closed after a commit or a failed step, so later writes end here.
    if (fd_ < 0) return StoreError{StoreStep::write, EBADF, {}};
    if (!writeAll(calls(), fd_, bytes)) return failed(StoreStep::write, errno);
    return {};
}

// The order matters: the content is flushed before the rename, or a crash could leave the
// destination's name on a file whose bytes never reached the disk.
Result<void, StoreError> StoredFile::commit() {
    if (fd_ < 0) return StoreError{StoreStep::close, EBADF, {}};
    SystemCalls& sys = calls();
    // Unlike the mode given to open, fchmod is not narrowed by the umask.
    if (options_.mode && sys.fchmod(fd_, *options_.mode) != 0)
        return failed(StoreStep::mode, errno);
    // Linux has no F_FULLFSYNC; fsync also asks the device to empty its write cache.
    if (sys.fsync(fd_) != 0) return failed(StoreStep::sync, errno);
    // Linux releases the descriptor even when close reports an error, so it is forgotten first and
    // abandon() does not close it again.
    if (sys.close(std::exchange(fd_, -1)) != 0) return failed(StoreStep::close, errno);
    if (options_.noReplace) {
        if (const int number = renameNoReplace(sys, temporary_, destination_))
            return failed(StoreStep::rename, number);
    } else if (sys.rename(temporary_.c_str(), destination_.c_str()) != 0) {
        return failed(StoreStep::rename, errno);
    }
    // From here the destructor has nothing to unlink.
    temporary_.clear();
    // The file is in place whatever happens here; a folder that cannot be flushed (some file
    // systems refuse) only leaves the rename to the system's own timing.
    if (options_.folderSync) syncFolder(sys, destination_.parent_path());
    return {};
}

Result<void, StoreError> storeFile(const fs::path& destination, std::string_view bytes,
                                   const StoreOptions& options) {
    auto file = StoredFile::create(destination, options);
    if (!file) return std::move(file).error();
    if (auto written = file->write(bytes); !written) return written;
    return file->commit();
}

Result<void, StoreError> storeCopy(const fs::path& from, const fs::path& destination,
                                   const StoreOptions& options) {
    SystemCalls& sys = options.calls ? *options.calls : systemCalls();
    // The source is opened before the temporary is made, so a missing source leaves nothing
    // behind.
    const int in = sys.open(from.c_str(), O_RDONLY | O_CLOEXEC, 0);
    if (in < 0) return StoreError{StoreStep::read, errno, {}};
    struct Closing {
        SystemCalls& sys;
        int fd;
        ~Closing() { sys.close(fd); }
    } closing{sys, in};
    StoreOptions copying = options;
    struct stat facts {};
    // Without a mode in the options the copy takes the source's permission bits: 0100644 & 07777
    // gives 0644. When fstat fails, the mode from creation stays.
    if (!copying.mode && sys.fstat(in, &facts) == 0) copying.mode = facts.st_mode & 07777;
    auto file = StoredFile::create(destination, std::move(copying));
    if (!file) return std::move(file).error();
    char buffer[65536];
    for (;;) {
        const ssize_t got = sys.read(in, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) continue;
            // Going through the file's failed() removes the half-written copy while the error
            // still names the read.
            return file->failed(StoreStep::read, errno);
        }
        if (got == 0) break;
        if (auto written = file->write(std::string_view(buffer, static_cast<std::size_t>(got)));
            !written)
            return written;
    }
    return file->commit();
}

Result<void, StoreError> putInPlace(const fs::path& temporary, const fs::path& destination,
                                    const StoreOptions& options) {
    SystemCalls& sys = options.calls ? *options.calls : systemCalls();
    const int fd = sys.open(temporary.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC, 0);
    if (fd < 0) {
        const int number = errno;
        // The temporary is removed on this path too, with the open's errno saved beforehand.
        sys.unlink(temporary.c_str());
        return StoreError{StoreStep::create, number, temporary};
    }
    // A read-only descriptor is enough for commit's fchmod and fsync; the StoredFile now owns the
    // temporary and removes it if a step fails.
    return StoredFile(destination, temporary, fd, options).commit();
}

// Tries "a.img.unreadable", then "a.img.unreadable 2" and so on up to 999, moving on only when a
// name is taken. Gives the new path, or nothing on another error.
std::optional<fs::path> setAside(const fs::path& path) {
    for (int number = 1; number < 1000; ++number) {
        fs::path target = path;
        target +=
            number == 1 ? std::string(".unreadable") : ".unreadable " + std::to_string(number);
        const int failure = renameNoReplace(path, target);
        if (failure == 0) return target;
        if (failure != EEXIST) return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace pathwright::base
