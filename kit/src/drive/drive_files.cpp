// SPDX-License-Identifier: GPL-3.0-or-later
#include "drive/drive_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "base/stored_file.h"
#include "device/device_folders.h"
#include "device/device_records.h"
#include "support/parallel_work.h"

namespace pathwright::kit {

namespace {

namespace fs = std::filesystem;

/// The last component of a path, also for a folder path written with a trailing "/".
std::string lastComponent(const fs::path& path) {
    fs::path name = path.filename();
    // The filename of "/gps/Garmin/" is empty; its parent path is "/gps/Garmin", which gives
    // "Garmin".
    if (name.empty()) name = path.parent_path().filename();
    return name.string();
}

// The folder that holds the item. parent_path of "/gps/Garmin/" is "/gps/Garmin", the item itself,
// so the trailing slash is taken off first and the answer is "/gps".
fs::path folderOf(const fs::path& path) {
    fs::path trimmed = path.filename().empty() ? path.parent_path() : path;
    return trimmed.parent_path();
}

/// Closes a descriptor at the end of a scope unless it was handed over.
class Descriptor {
  public:
    Descriptor(DriveSystem& system, int fd) : sys_(system), fd_(fd) {}
    // A copy would close the same number twice, and by then it could belong to another open file.
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (fd_ >= 0) sys_.close(fd_);
    }
    int get() const { return fd_; }
    /// Hands the descriptor over; it is no longer closed here.
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    /// Closes now; the descriptor is gone whatever close says, as on Linux.
    int close() {
        // Gives the caller the result, which the destructor drops. A failed write may show itself
        // only at close, so read closes its destination through this.
        int result = sys_.close(fd_);
        fd_ = -1;
        return result;
    }

  private:
    DriveSystem& sys_;
    int fd_;
};

}  // namespace

// Written in lower case because checkPlace lowers each component before it looks here; an entry
// with a capital would match nothing.
const std::array<std::string_view, 6> DriveFiles::systemFolders = {
    ".system",         ".trashes",        ".fseventsd",
    ".spotlight-v100", ".temporaryitems", ".documentrevisions-v100"};

std::string DriveFiles::temporaryName() { return DeviceRules::temporaryName(); }

bool DriveFiles::isTemporary(std::string_view name) { return DeviceRules::isTemporaryName(name); }

// Goes on reading until the buffer is full, so a count below `count` means the end of the file;
// readBytes builds on that. On an error it gives -1 with errno set, and bytes read earlier in the
// same call are not reported.
ssize_t DriveFiles::readChunk(int fd, char* bytes, std::size_t count) const {
    std::size_t filled = 0;
    while (filled < count) {
        ssize_t got = sys_.read(fd, bytes + filled, count - filled);
        if (got < 0) {
            // A signal interrupted the call before it read anything; it is no failure of the file.
            if (errno == EINTR) continue;
            return -1;
        }
        if (got == 0) break;
        filled += static_cast<std::size_t>(got);
    }
    return static_cast<ssize_t>(filled);
}

// When fstat fails, `regular` keeps the value the caller gave it. Callers start it at true, so a
// size that can't be read isn't reported as "not a file".
std::uint64_t DriveFiles::size(int fd, const fs::path& file, const DeviceLog& log,
                               bool* regular) const {
    struct stat info {};
    if (sys_.fstat(fd, &info) != 0) {
        log.error("could not read the size of " + lastComponent(file) + ": " +
                  systemMessage(errno) + "; taking it as 0");
        return 0;
    }
    if (regular) *regular = S_ISREG(info.st_mode);
    return info.st_size < 0 ? 0 : static_cast<std::uint64_t>(info.st_size);
}

// Made at the first copy and kept for later ones, left unfilled since readChunk writes it before
// it is read. Two copies running at once through the same object would share this one buffer.
char* DriveFiles::chunk() const {
    if (!chunk_) chunk_ = std::make_unique_for_overwrite<char[]>(chunkBytes);
    return chunk_.get();
}

// Reads to the end of the file, not to `total`, and compares afterwards, so a file that shrank or
// grew during the copy is noticed. The caller owns both descriptors and clears up the destination.
DriveFiles::Result DriveFiles::copy(int from, int to, const fs::path& source, std::uint64_t total,
                                    const Progress& progress) const {
    char* buffer = chunk();
    std::uint64_t copied = 0;
    for (;;) {
        ssize_t got = readChunk(from, buffer, chunkBytes);
        if (got < 0) return DriveFileError::posix("could not read " + lastComponent(source), errno);
        if (got == 0) break;
        if (!base::writeAll(sys_, to, std::string_view(buffer, static_cast<std::size_t>(got))))
            return DriveFileError::posix("could not write", errno);
        copied += static_cast<std::uint64_t>(got);
        if (progress) {
            // An empty total would divide by zero. A file that grew is held at 1.0: 1200 bytes
            // copied of a measured 1000 would otherwise report 1.2.
            double fraction =
                total == 0
                    ? 1.0
                    : std::min(1.0, static_cast<double>(copied) / static_cast<double>(total));
            progress(fraction);
        }
    }
    // Both directions count: fewer bytes than measured and more are each an error, though every
    // read and write went well.
    if (copied != total) return DriveFileError::shortCopy(copied, total);
    return {};
}

// Copies into a file with a temporary name and gives it the real name only when the data is
// complete, so the destination never shows a half-written file. The source is opened and checked
// first, so an unusable one leaves nothing on the unit.
DriveFiles::Result DriveFiles::write(const fs::path& source, const fs::path& destination,
                                     const Progress& progress, const DeviceLog& log) const {
    struct stat existing {};
    // Asked before the long copy so a taken name fails at once. lstat doesn't follow links, so a
    // link counts as taken even when its target is gone.
    if (sys_.lstat(destination.c_str(), &existing) == 0)
        return DriveFileError::exists(lastComponent(destination));

    const std::string tempName = temporaryName();

    // Without O_NONBLOCK, opening a FIFO would wait for a writer; this way it opens, and the check
    // for a regular file turns it down. Links are followed here, unlike in openSource.
    int readerFd = sys_.open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK, 0);
    if (readerFd < 0)
        return DriveFileError::posix("could not open " + lastComponent(source), errno);
    Descriptor reader(sys_, readerFd);
    bool regular = true;
    const std::uint64_t total = size(reader.get(), source, log, &regular);
    if (!regular) return DriveFileError::notAFile(lastComponent(source));

    // The part has our own temporary form, so a later sweep knows it; the folder is flushed
    // here only once the AppleDouble file is gone too.
    base::StoreOptions options;
    options.temporaryName = tempName;
    options.createMode = 0644;
    // The name was free when looked at above, but it may be taken by the time the copy ends. The
    // rename then fails with EEXIST, which is reported as exists.
    options.noReplace = true;
    options.folderSync = false;
    // Sends the store's calls through the same DriveSystem as the rest of this class.
    options.calls = &sys_;
    auto part = base::StoredFile::create(destination, options);
    if (!part) return DriveFileError::posix("could not create " + tempName, part.error().number);

    // Takes the error number of a failed removal; 0 means that no part was left behind. A leftover
    // is only noted, since the error that ended the write is the one the caller gets.
    auto noteLeftover = [&](int number) {
        if (number != 0)
            log.note("could not remove the part-written " + tempName + ": " +
                     systemMessage(number) + "; the next write into that folder removes it");
    };
    auto fail = [&](const base::StoreError& failure) -> Result {
        noteLeftover(failure.leftover);
        switch (failure.step) {
            case base::StoreStep::sync:
                return DriveFileError::posix("could not flush", failure.number);
            case base::StoreStep::close:
                return DriveFileError::posix("could not close", failure.number);
            case base::StoreStep::rename:
                if (failure.number == EEXIST)
                    return DriveFileError::exists(lastComponent(destination));
                return DriveFileError::posix("could not rename", failure.number);
            // Any step not named above is reported as a failed write.
            default:
                return DriveFileError::posix("could not write", failure.number);
        }
    };

    if (Result copied = copy(reader.get(), part->fd(), source, total, progress); !copied) {
        // The part is given up before returning; its temporary name must not stay in the folder if
        // it can be removed.
        noteLeftover(part->abandon());
        return copied;
    }
    // Until this succeeds the data exists only under the temporary name. Flush, close and rename
    // can each fail here, and `fail` turns the step into its own sentence.
    if (auto stored = part->commit(); !stored) return fail(stored.error());

    removeAppleDouble(destination, log);
    flushFolder(destination.parent_path(), log);
    return {};
}

// Opens a file on the unit for read and readBytes and measures it. On success the caller owns the
// descriptor and must close it; on every error it is closed here.
kit::Result<DriveFiles::Source, DriveFileError> DriveFiles::openSource(const fs::path& source,
                                                                       const DeviceLog& log) const {
    // A link on the unit must not lead the copy to a file outside the unit's folders.
    // Without waiting: a FIFO put on the unit must not hang the run, and with it the lock.
    int readerFd = sys_.open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0);
    if (readerFd < 0)
        return DriveFileError::posix("could not open " + lastComponent(source), errno);
    Descriptor reader(sys_, readerFd);
    bool regular = true;
    const std::uint64_t total = size(reader.get(), source, log, &regular);
    if (!regular) return DriveFileError::notAFile(lastComponent(source));
    // Without release the guard would close the descriptor on return, and the caller would get a
    // dead number.
    return Source{reader.release(), total};
}

// Writes straight to the destination with no temporary name: an existing file is emptied on
// opening, and after a failed copy the bytes written so far remain.
DriveFiles::Result DriveFiles::read(const fs::path& source, const fs::path& destination,
                                    const Progress& progress, const DeviceLog& log) const {
    auto opened = openSource(source, log);
    if (!opened) return std::move(opened).error();
    // Guarded at once, so each return below closes it.
    Descriptor reader(sys_, opened->fd);
    const std::uint64_t total = opened->size;

    int writerFd = sys_.open(destination.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (writerFd < 0)
        return DriveFileError::posix("could not create " + destination.string(), errno);
    Descriptor writer(sys_, writerFd);

    if (Result copied = copy(reader.get(), writer.get(), source, total, progress); !copied)
        return copied;
    // Closed by hand because the destructor would lose the result, and a full disk may be reported
    // only now.
    if (writer.close() != 0) return DriveFileError::posix("could not close", errno);
    return {};
}

// Reads at most one byte more than `limit`. A file over the limit is no error here: the answer
// then holds limit + 1 bytes, and its length tells the caller. `room` is a block whose memory can
// be used again.
kit::Result<std::vector<std::uint8_t>, DriveFileError> DriveFiles::readBytes(
    const fs::path& source, std::uint64_t limit, const DeviceLog& log,
    std::vector<std::uint8_t> room) const {
    auto opened = openSource(source, log);
    if (!opened) return std::move(opened).error();
    Descriptor reader(sys_, opened->fd);
    const std::uint64_t total = opened->size;
    // The extra byte tells a file of exactly the limit from a longer one. The largest value is
    // kept as it is, because adding 1 would wrap to 0 and nothing would be read.
    const std::uint64_t most = limit == UINT64_MAX ? limit : limit + 1;
    // Read straight into the block, with room for one byte past the size measured so the end is
    // seen without growing it: zeroing a block the size of the file costs less than a second
    // copy of every byte through the session's buffer.
    std::vector<std::uint8_t> bytes = std::move(room);
    // Emptied first, so growing the block doesn't copy its old contents along; its capacity stays.
    bytes.clear();
    // With a limit of 100, a file of 40 bytes gets 41: the read comes back with 40, one short, and
    // the loop ends. A file of 250 gets 101, fills it and stops at `most`.
    bytes.resize(static_cast<std::size_t>(std::min(total + 1, most)));
    std::uint64_t filled = 0;
    while (filled < most) {
        if (filled == bytes.size()) {
            // It grew since it was measured: grow by the buffer's size at least, up to the limit.
            const std::uint64_t more = std::max<std::uint64_t>(filled, chunkBytes);
            bytes.resize(static_cast<std::size_t>(std::min(most, filled + more)));
        }
        // More than 0 on every round: the block has just been grown if it was full, and `filled`
        // is still below `most`.
        const std::size_t want = bytes.size() - static_cast<std::size_t>(filled);
        const ssize_t got =
            readChunk(reader.get(), reinterpret_cast<char*>(bytes.data() + filled), want);
        if (got < 0) return DriveFileError::posix("could not read " + lastComponent(source), errno);
        filled += static_cast<std::uint64_t>(got);
        // A chunk comes back short only at the end of the file.
        if (static_cast<std::size_t>(got) < want) break;
    }
    // Cuts off the unused part, at least the one spare byte when the size was right.
    bytes.resize(static_cast<std::size_t>(filled));
    // The sizes are compared only within the limit; beyond it the reading was cut off on purpose
    // and they would differ. A file measured at 40 that now gives 60 under a limit of 100 is an
    // error.
    if (filled <= limit && filled != total) return DriveFileError::shortCopy(filled, total);
    return bytes;
}

// With `replace` an existing regular file is overwritten; without it a taken name is an error. The
// tidying afterwards only logs its troubles, as the rename itself is done by then.
DriveFiles::Result DriveFiles::rename(const fs::path& from, const fs::path& to, bool replace,
                                      const DeviceLog& log) const {
    if (replace) {
        struct stat existing {};
        // A missing target is fine and falls through to the rename. lstat looks at a link itself,
        // so a link is refused like a folder.
        if (sys_.lstat(to.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode))
            return DriveFileError::notAFile(lastComponent(to));
        if (sys_.rename(from.c_str(), to.c_str()) != 0)
            return DriveFileError::posix("could not rename", errno);
    } else if (const int number = base::renameNoReplace(sys_, from, to); number != 0) {
        // renameNoReplace returns the error number itself, so this branch doesn't look at errno.
        if (number == EEXIST) return DriveFileError::exists(lastComponent(to));
        return DriveFileError::posix("could not rename", number);
    }
    removeAppleDouble(to, log);
    flushFolder(to.parent_path(), log);
    return {};
}

// Deletes regular files only; a folder or a link is refused, a link even when it points to a
// regular file.
DriveFiles::Result DriveFiles::remove(const fs::path& file, const DeviceLog& log) const {
    struct stat info {};
    if (sys_.lstat(file.c_str(), &info) != 0) return DriveFileError::posix("not there", errno);
    if (!S_ISREG(info.st_mode)) return DriveFileError::notAFile(lastComponent(file));
    if (sys_.unlink(file.c_str()) != 0) return DriveFileError::posix("could not delete", errno);
    flushFolder(file.parent_path(), log);
    return {};
}

// Makes one level only: the parent must be there, and a name already taken is an error from mkdir.
DriveFiles::Result DriveFiles::makeFolder(const fs::path& folder, const DeviceLog& log) const {
    if (sys_.mkdir(folder.c_str(), 0755) != 0)
        return DriveFileError::posix("could not make the folder", errno);
    removeAppleDouble(folder, log);
    // The new entry is in the list of the folder above, so that one is flushed. folderOf also
    // finds it for a path with a trailing "/".
    flushFolder(folderOf(folder), log);
    return {};
}

// Gives the names in the order the system lists them, unsorted, without "." and "..".
Result<std::vector<std::string>, DriveFileError> DriveFiles::names(const fs::path& folder) const {
    std::vector<std::string> found;
    auto listed = eachName(folder, [&](DIR*, std::string_view name) { found.emplace_back(name); });
    if (!listed) return std::move(listed).error();
    return found;
}

// Lists every name but reads the details only of those `look` accepts. It works in two steps:
// names are gathered first, then the details are read while the listing is still open.
Result<std::vector<DriveFiles::Looked>, DriveFileError> DriveFiles::lookAt(
    const fs::path& folder, const std::function<bool(std::string_view)>& look) const {
    std::vector<Looked> found;
    // Holds places in `found`, not pointers, since `found` moves its elements as it grows.
    std::vector<std::size_t> chosen;
    const auto lookAtOne = [&](DIR* listing, std::size_t index) {
        Looked& entry = found[chosen[index]];
        // A file that can't be read keeps its own error and the others go on. Each call writes
        // only its own entry, and `found` no longer grows by now, so several threads can do this
        // at once.
        if (sys_.lstatIn(listing, entry.name.c_str(), &entry.info) != 0) entry.error = errno;
    };
    auto listed = eachName(
        folder,
        [&](DIR*, std::string_view name) {
            Looked& entry = found.emplace_back();
            entry.name = name;
            if (!look(name)) return;
            entry.looked = true;
            chosen.push_back(found.size() - 1);
        },
        [&](DIR* listing) {
            // An archive of thousands of recordings is looked at one entry a call, and on a
            // drive each call costs more than what it does: a few threads make the calls at
            // once. Calls handed in by a test keep one thread, in the folder's order.
            constexpr std::size_t perThread = 64;
            constexpr std::size_t mostThreads = 8;
            // One thread more for every 64 chosen entries: 63 give one, 200 give 1 + 3 = 4, and
            // from 448 on the cap of 8 holds.
            const std::size_t threads =
                &sys_ == &base::SystemCalls::real()
                    ? std::min(workThreads(mostThreads), 1 + chosen.size() / perThread)
                    : 1;
            parallelWork(chosen.size(), threads,
                         [&](std::size_t index) { lookAtOne(listing, index); });
        });
    if (!listed) return std::move(listed).error();
    return found;
}

// Calls `each` for every name but "." and "..", then `done` once if the listing came to its proper
// end. The listing is still open during `done`, because lookAt makes its calls through it.
Result<void, DriveFileError> DriveFiles::eachName(
    const fs::path& folder, const std::function<void(DIR*, std::string_view)>& each,
    const std::function<void(DIR*)>& done) const {
    DIR* listing = sys_.opendir(folder.c_str());
    if (listing == nullptr)
        return DriveFileError::posix("could not list " + lastComponent(folder), errno);
    for (;;) {
        // readdir returns null both at the end and on an error; only errno tells them apart, and
        // it isn't reset at the end. It is cleared on each round because `each` may have changed
        // it.
        errno = 0;
        struct dirent* entry = sys_.readdir(listing);
        if (entry == nullptr) {
            // A listing that breaks off part way must not pass for the whole folder.
            int number = errno;
            // Skipped after a broken listing, whose names are incomplete and end in an error
            // anyway.
            if (number == 0 && done) {
                try {
                    done(listing);
                } catch (...) {
                    // An exception would jump past the closedir below and leave the folder open.
                    sys_.closedir(listing);
                    throw;
                }
            }
            sys_.closedir(listing);
            if (number != 0)
                return DriveFileError::posix("could not list " + lastComponent(folder), number);
            break;
        }
        const char* raw = entry->d_name;
        std::size_t length = std::strlen(raw);
        if ((length == 1 && raw[0] == '.') || (length == 2 && raw[0] == '.' && raw[1] == '.'))
            continue;
        // The bytes as they are: a name that is no UTF-8 is still the name of a file here.
        each(listing, std::string_view(raw, length));
    }
    return {};
}

// Removes the "._" companion that macOS puts beside an item: for "Route.gpx" it looks at
// "._Route.gpx" in the same folder. The name alone isn't enough, so the first bytes are compared
// too. Failures are only logged, since the work on the item itself has succeeded.
void DriveFiles::removeAppleDouble(const fs::path& item, const DeviceLog& log) const {
    const std::string name = "._" + lastComponent(item);
    const fs::path file = folderOf(item) / name;
    struct stat info {};
    // No such file is the usual case and isn't logged. Anything but a regular file, or one above
    // 65536 bytes, is left alone without being opened.
    if (sys_.lstat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > 65536)
        return;

    int fd = sys_.open(file.c_str(), O_RDONLY | O_CLOEXEC, 0);
    if (fd < 0) {
        log.note("could not open " + name + " to check it is macOS's: left on the GPS");
        return;
    }
    unsigned char magic[4] = {};
    ssize_t got = readChunk(fd, reinterpret_cast<char*>(magic), sizeof magic);
    if (got < 0)
        log.note("could not read " + name + " to check it is macOS's: " + systemMessage(errno) +
                 "; left on the GPS");
    sys_.close(fd);
    static constexpr unsigned char appleDouble[4] = {0x00, 0x05, 0x16, 0x07};
    // A file shorter than four bytes, or one that begins otherwise, belongs to someone else and
    // stays.
    if (got != 4 || std::memcmp(magic, appleDouble, 4) != 0) return;
    if (sys_.unlink(file.c_str()) != 0)
        log.note("could not remove " + name + ", macOS's: " + systemMessage(errno) +
                 "; left on the GPS, which ignores it");
}

// Flushing a file doesn't cover its entry in the folder, so the folder is opened and flushed as
// well after a rename, a delete or a new folder. A failure is only noted; the change itself has
// been made.
void DriveFiles::flushFolder(const fs::path& folder, const DeviceLog& log) const {
    const std::string name = lastComponent(folder);
    int fd = sys_.open(folder.c_str(), O_RDONLY | O_CLOEXEC, 0);
    if (fd < 0) {
        log.note("could not open the folder " + name +
                 " to flush it to the GPS: " + systemMessage(errno));
        return;
    }
    if (sys_.fsync(fd) != 0)
        log.note("could not flush the folder " + name + " to the GPS: " + systemMessage(errno) +
                 "; its files are written, the folder's list of them may still be in the "
                 "computer's cache");
    sys_.close(fd);
}

// Checks names only and doesn't touch the disk. It differs from checkDeletable in the first test:
// reserved names here, protected names there.
Result<void> DriveFiles::checkWritable(const std::string& name, const std::string& folder) {
    if (DeviceRules::isReservedName(name)) return DeviceError::protectedName(name);
    if (DeviceFolders::isGarminsOwnMap(name)) return DeviceError::protectedName(name);
    return checkPlace(name, folder);
}

Result<void> DriveFiles::checkDeletable(const std::string& name, const std::string& folder) {
    if (DeviceRules::isProtectedName(name)) return DeviceError::protectedName(name);
    if (DeviceFolders::isGarminsOwnMap(name)) return DeviceError::protectedName(name);
    return checkPlace(name, folder);
}

// Checks the folder path and the name together, so a forbidden component anywhere in the path is
// found and not only at its end.
Result<void> DriveFiles::checkPlace(const std::string& name, const std::string& folder) {
    std::vector<std::string> components;
    std::size_t start = 0;
    // Empty pieces are dropped: "Garmin//GPX/" gives "Garmin" and "GPX", and an empty folder gives
    // none.
    while (start <= folder.size()) {
        std::size_t slash = folder.find('/', start);
        if (slash == std::string::npos) slash = folder.size();
        if (slash > start) components.push_back(folder.substr(start, slash - start));
        start = slash + 1;
    }
    components.push_back(name);

    // The name must be one component: a "/" would lead into another folder, and a zero byte would
    // cut the name short in the system calls. "." and ".." are refused in the folder path too, as
    // they would lead to another place than the one written.
    bool unusable =
        name.empty() || name.find('/') != std::string::npos || name.find('\0') != std::string::npos;
    for (const std::string& component : components)
        unusable = unusable || component == "." || component == "..";
    if (unusable) return DeviceError::failed(name + " is not a name the app can write on the GPS.");

    for (const std::string& component : components) {
        const std::string lower = DeviceRules::lowerCased(component);
        // Compared in lower case, so ".Trashes" is found as ".trashes".
        bool system =
            std::find(systemFolders.begin(), systemFolders.end(), lower) != systemFolders.end();
        if (system || component.starts_with("._"))
            return DeviceError::protectedName(folder.empty() ? name : folder + "/" + name);
    }
    return {};
}

}  // namespace pathwright::kit
