// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "mtp/mtp_calls.h"

namespace pathwright::kit {

/// The calls of the fake that a fault can be scripted on.
enum class FakeCall {
    detectRawDevices,
    openRawDevice,
    getStorage,
    getFilesAndFolders,
    newFile,
    createFolder,
    sendFile,
    getFile,
    deleteObject,
    setFileName,
};

/// One scripted failure: the next matching call fails once, pushing `errors` onto the stack
/// (an empty text is an error that carries no text).
struct FakeFault {
    FakeCall call = FakeCall::getFilesAndFolders;
    std::vector<std::string> errors;
    /// What a call with an int result returns; a transfer with 0 stops short yet reports success.
    int code = 1;
    /// Transfers: how many bytes move before the failure.
    uint64_t afterBytes = 0;
    /// Sends: the object is created on the unit before the data fails, as MTP does.
    bool leavesObject = false;
    /// Listings: only the listing of this parent (0xFFFFFFFF for the top); get and delete: only
    /// this object. Absent: any call.
    std::optional<uint32_t> target;
    /// Matching calls that succeed before this one fails.
    int skip = 0;
    /// The process is killed instead of failing (a transfer once `afterBytes` have moved), as a
    /// run cut off by a kill or an unplug would be.
    bool kills = false;
    /// From unit.json: how many runs on the folder the fault lasts; absent, every run.
    std::optional<int> runs;
};

/// An in-memory MTP unit behind the libmtp calls. Loaded from a fixture folder: each folder at
/// its top is a storage (in name order) and holds that storage's tree; an optional unit.json
/// beside them names the device strings, the storages' order, descriptions, ids and space,
/// scripted faults, and "names": objects the unit calls by a name no file system here can hold
/// ({"internal/GPX/a.gpx": "../a.gpx"}). Files named ".gitkeep" only keep empty folders in git
/// and are not loaded. A live unit (live()) also keeps objects.json beside the storages: each
/// object's id, name and file, so ids stay, two objects of one name keep two files, and the
/// runs so far are counted for faults that last some runs.
class FakeMtp final : public MtpCalls {
  public:
    struct Object {
        uint32_t id = 0;
        uint32_t storage = 0;
        uint32_t parent = 0;  ///< 0 at the top of a storage
        std::string name;
        bool folder = false;
        uint64_t size = 0;  ///< as the unit reports it
        std::string data;
        LIBMTP_filetype_t type = LIBMTP_FILETYPE_UNKNOWN;  ///< as it was sent
    };
    struct Storage {
        uint32_t id = 0;
        std::optional<std::string> description;
        uint64_t totalBytes = 0;
        uint64_t freeBytes = 0;
    };

    FakeMtp();
    ~FakeMtp() override;
    FakeMtp(FakeMtp const&) = delete;
    FakeMtp& operator=(FakeMtp const&) = delete;

    /// Loads a fixture folder; the text of what was wrong with it on failure.
    std::optional<std::string> load(std::string const& folder);

    /// Whether the unit shows up in detectRawDevices at all.
    bool attached = true;
    uint16_t vendorID = 0x091e;
    uint16_t productID = 0x4cb2;
    std::optional<std::string> model = "Fake Garmin";
    std::optional<std::string> manufacturer = "Garmin";
    std::optional<std::string> serial = "0000000001";
    std::optional<std::string> version = "1.0";
    std::optional<std::string> friendly;
    /// Bytes a transfer moves between two progress callbacks.
    uint64_t chunkBytes = 64 * 1024;
    /// Makes the unit live in the folder: it is loaded afresh each time a run looks for it
    /// (detectRawDevices, which runs under the device lock), and every change is written into
    /// the folder as it happens, so a killed run leaves what a unit would hold.
    void live(std::string folder);

    uint32_t addStorage(std::optional<std::string> description, uint64_t totalBytes,
                        uint64_t freeBytes, std::optional<uint32_t> id = std::nullopt);
    void removeStorage(uint32_t id);
    /// Adds a folder or file under `parent` (0: the top); returns its id.
    uint32_t addFolder(uint32_t storage, uint32_t parent, std::string name);
    uint32_t addFile(uint32_t storage, uint32_t parent, std::string name, std::string data);
    /// The object at "A/B/c.gpx" on a storage, names compared exactly.
    std::optional<Object> find(uint32_t storage, std::string const& path) const;
    std::optional<Object> object(uint32_t id) const;
    std::vector<Object> children(uint32_t storage, uint32_t parent) const;
    void rename(uint32_t id, std::string name);
    void setData(uint32_t id, std::string data);
    std::optional<Storage> storage(uint32_t id) const;
    std::vector<Storage> storages() const;

    void fail(FakeFault fault);
    /// Errors already on the stack of every device opened from now on and of those open.
    void pushError(std::string text);
    /// How often a call was made.
    int count(FakeCall call) const;
    /// Devices opened and not released.
    int openDevices() const;

    void init() override;
    LIBMTP_error_number_t detectRawDevices(LIBMTP_raw_device_t** devices, int* count) override;
    LIBMTP_mtpdevice_t* openRawDeviceUncached(LIBMTP_raw_device_t* raw) override;
    void releaseDevice(LIBMTP_mtpdevice_t* device) override;
    int getStorage(LIBMTP_mtpdevice_t* device, int sortBy) override;
    LIBMTP_file_t* getFilesAndFolders(LIBMTP_mtpdevice_t* device, uint32_t storage,
                                      uint32_t parent) override;
    LIBMTP_file_t* newFile() override;
    void destroyFile(LIBMTP_file_t* file) override;
    uint32_t createFolder(LIBMTP_mtpdevice_t* device, char* name, uint32_t parent,
                          uint32_t storage) override;
    int sendFileFromFile(LIBMTP_mtpdevice_t* device, char const* path, LIBMTP_file_t* file,
                         LIBMTP_progressfunc_t progress, void const* data) override;
    int getFileToFile(LIBMTP_mtpdevice_t* device, uint32_t id, char const* path,
                      LIBMTP_progressfunc_t progress, void const* data) override;
    int deleteObject(LIBMTP_mtpdevice_t* device, uint32_t id) override;
    int setFileName(LIBMTP_mtpdevice_t* device, LIBMTP_file_t* file, char const* name) override;
    char* modelName(LIBMTP_mtpdevice_t* device) override;
    char* manufacturerName(LIBMTP_mtpdevice_t* device) override;
    char* serialNumber(LIBMTP_mtpdevice_t* device) override;
    char* deviceVersion(LIBMTP_mtpdevice_t* device) override;
    char* friendlyName(LIBMTP_mtpdevice_t* device) override;
    LIBMTP_error_t* errorStack(LIBMTP_mtpdevice_t* device) override;
    void clearErrorStack(LIBMTP_mtpdevice_t* device) override;

  private:
    std::optional<FakeFault> takeFault(FakeCall call, std::optional<uint32_t> target);
    void push(LIBMTP_mtpdevice_t* device, std::string const& text);
    void pushAll(LIBMTP_mtpdevice_t* device, std::vector<std::string> const& texts);
    bool knownStorage(uint32_t id) const;
    uint64_t& freeOf(uint32_t storage);
    void freeStorageList(LIBMTP_mtpdevice_t* device);
    void removeTree(uint32_t id);
    uint32_t add(uint32_t storage, uint32_t parent, std::string name, bool folder,
                 std::string data);
    void loadTree(uint32_t storage, uint32_t parent, std::string const& folderName,
                  std::string const& relative, uint64_t& used);
    /// Loads the live folder afresh; faults are taken from it only the first time.
    void reload();
    /// Write-through of a live unit; each does nothing on a unit that is not live.
    void writeIndex();
    void writeCreated(uint32_t id);
    void writeAppended(uint32_t id, std::string const& bytes);
    void writeRemoved(uint32_t id);
    void writeRenamed(uint32_t id);
    /// The fixture folder of an object's storage, when it came from one.
    std::optional<std::string> storageFolderOf(uint32_t id) const;

    mutable std::recursive_mutex mutex_;
    std::vector<Storage> storages_;
    /// The fixture folder each loaded storage came from.
    std::map<uint32_t, std::string> storageFolders_;
    /// Where each object's file or folder lies in its storage's fixture folder ("GPX/a.gpx").
    std::map<uint32_t, std::string> diskPath_;
    std::optional<std::string> live_;
    std::string fixtureRoot_;
    /// Free space unit.json gave a storage, so a changed fixture wins over what runs left.
    std::map<uint32_t, uint64_t> declaredFree_;
    bool faultsLoaded_ = false;
    /// This process's run on the folder, counting from 1.
    int run_ = 1;
    /// The index of a live unit as it was read: "storage folder/path" -> id and name.
    std::map<std::string, std::pair<uint32_t, std::string>> indexed_;
    std::map<uint32_t, Object> objects_;
    std::vector<FakeFault> faults_;
    std::vector<std::string> standingErrors_;
    std::map<FakeCall, int> counts_;
    std::vector<LIBMTP_mtpdevice_t*> open_;
    uint32_t nextID_ = 0x100;
    uint32_t nextStorage_ = 1;
};

/// The fake the test build of the program runs on, living in PATHWRIGHT_FAKE_MTP (a unit with
/// nothing attached when that is not set) and installed with useMtpCalls() at start.
FakeMtp& installedFakeMtp();

}  // namespace pathwright::kit
