// SPDX-License-Identifier: GPL-3.0-or-later
#include <dlfcn.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "base/loaded_functions.h"
#include "log/app_log.h"
#include "mtp/mtp_calls.h"

namespace pathwright::kit {

namespace {

// Every libmtp function the calls make; each becomes a member of Libmtp of its own name and type.
#define PW_LIBMTP_FUNCTIONS(X)         \
    X(LIBMTP_Init)                     \
    X(LIBMTP_Detect_Raw_Devices)       \
    X(LIBMTP_Open_Raw_Device_Uncached) \
    X(LIBMTP_Release_Device)           \
    X(LIBMTP_Get_Storage)              \
    X(LIBMTP_Get_Files_And_Folders)    \
    X(LIBMTP_new_file_t)               \
    X(LIBMTP_destroy_file_t)           \
    X(LIBMTP_Create_Folder)            \
    X(LIBMTP_Send_File_From_File)      \
    X(LIBMTP_Get_File_To_File)         \
    X(LIBMTP_Delete_Object)            \
    X(LIBMTP_Set_File_Name)            \
    X(LIBMTP_Get_Modelname)            \
    X(LIBMTP_Get_Manufacturername)     \
    X(LIBMTP_Get_Serialnumber)         \
    X(LIBMTP_Get_Deviceversion)        \
    X(LIBMTP_Get_Friendlyname)         \
    X(LIBMTP_Get_Errorstack)           \
    X(LIBMTP_Clear_Errorstack)

// libmtp is loaded on first use: with libusb and libgcrypt it costs a start half a ms, and a
// start that never looks for a unit over MTP (the window up to its first paint, most commands)
// never loads it.
struct Libmtp {
// The type comes from the declaration in libmtp.h, so a call through the pointer is checked like a
// direct one. The leading :: picks the global function over the member of the same name.
#define PW_LIBMTP_MEMBER(name) decltype(&::name) name = nullptr;
    PW_LIBMTP_FUNCTIONS(PW_LIBMTP_MEMBER)
#undef PW_LIBMTP_MEMBER
};

// Adds what the failure means for the user, so both failures of loadLibmtp() end in the same
// words.
std::string libmtpLoadFailure(const char* otherwise) {
    return base::loadFailure("libmtp", otherwise) + "; no unit is reached over MTP";
}

// The functions, or why they cannot be had. A handle that loaded is never closed.
std::optional<Libmtp> loadLibmtp(const char* file, std::string& why) {
    // RTLD_LAZY puts off binding libmtp's own function references until they are used. RTLD_LOCAL
    // keeps its symbols from serving libraries loaded later, so the functions are reached through
    // this handle.
    void* handle = ::dlopen(file, RTLD_LAZY | RTLD_LOCAL);
    if (handle == nullptr) {
        why = libmtpLoadFailure(file);
        return std::nullopt;
    }
    Libmtp library;
// One missing function refuses the whole library. A Libmtp that is returned therefore has all 20
// pointers set, and the calls below need to check only for the library, not for each function. The
// handle is closed on this path because no pointer from it is kept.
#define PW_LIBMTP_TAKE(name)                                \
    if (!base::takeFunction(handle, #name, library.name)) { \
        why = libmtpLoadFailure("no function " #name);      \
        ::dlclose(handle);                                  \
        return std::nullopt;                                \
    }
    PW_LIBMTP_FUNCTIONS(PW_LIBMTP_TAKE)
#undef PW_LIBMTP_TAKE
    return library;
}

// Without libmtp every call answers as libmtp does with no MTP unit plugged in, so the callers
// never reach the others; those fail without touching their arguments.
class LibmtpCalls final : public MtpCalls {
  public:
    // Loads nothing yet. Only the pointer is stored, so the text must live until the first call
    // has loaded the library.
    explicit LibmtpCalls(const char* file) : file_(file) {}

    void init() override {
        if (const Libmtp* mtp = library()) mtp->LIBMTP_Init();
    }
    LIBMTP_error_number_t detectRawDevices(LIBMTP_raw_device_t** devices, int* count) override {
        // With the library present, libmtp fills both outputs. Without it they are set by hand
        // below, so the caller can read the count and free the null list as usual.
        if (const Libmtp* mtp = library()) return mtp->LIBMTP_Detect_Raw_Devices(devices, count);
        *devices = nullptr;
        *count = 0;
        return LIBMTP_ERROR_NO_DEVICE_ATTACHED;
    }
    LIBMTP_mtpdevice_t* openRawDeviceUncached(LIBMTP_raw_device_t* raw) override {
        const Libmtp* mtp = library();
        // Null is the answer for a device that could not be opened, so no device pointer exists
        // for the later calls to use.
        return mtp ? mtp->LIBMTP_Open_Raw_Device_Uncached(raw) : nullptr;
    }
    void releaseDevice(LIBMTP_mtpdevice_t* device) override {
        // Does nothing without the library, as no device can have come from it.
        if (const Libmtp* mtp = library()) mtp->LIBMTP_Release_Device(device);
    }
    int getStorage(LIBMTP_mtpdevice_t* device, int sortBy) override {
        const Libmtp* mtp = library();
        // Any value but 0 means failure here, so -1 cannot be taken for a filled storage list.
        return mtp ? mtp->LIBMTP_Get_Storage(device, sortBy) : -1;
    }
    LIBMTP_file_t* getFilesAndFolders(LIBMTP_mtpdevice_t* device, uint32_t storage,
                                      uint32_t parent) override {
        const Libmtp* mtp = library();
        // Null also stands for an empty folder, so this result alone does not tell the two apart.
        return mtp ? mtp->LIBMTP_Get_Files_And_Folders(device, storage, parent) : nullptr;
    }
    LIBMTP_file_t* newFile() override {
        const Libmtp* mtp = library();
        return mtp ? mtp->LIBMTP_new_file_t() : nullptr;
    }
    void destroyFile(LIBMTP_file_t* file) override {
        if (const Libmtp* mtp = library()) mtp->LIBMTP_destroy_file_t(file);
    }
    uint32_t createFolder(LIBMTP_mtpdevice_t* device, char* name, uint32_t parent,
                          uint32_t storage) override {
        const Libmtp* mtp = library();
        // The failure value is 0, not -1: the result is an unsigned id, and -1 would turn into
        // 4294967295 and look like a real one.
        return mtp ? mtp->LIBMTP_Create_Folder(device, name, parent, storage) : 0;
    }
    int sendFileFromFile(LIBMTP_mtpdevice_t* device, char const* path, LIBMTP_file_t* file,
                         LIBMTP_progressfunc_t progress, void const* data) override {
        const Libmtp* mtp = library();
        // The progress function and its data go through untouched; without the library the
        // function is never called.
        return mtp ? mtp->LIBMTP_Send_File_From_File(device, path, file, progress, data) : -1;
    }
    int getFileToFile(LIBMTP_mtpdevice_t* device, uint32_t id, char const* path,
                      LIBMTP_progressfunc_t progress, void const* data) override {
        const Libmtp* mtp = library();
        return mtp ? mtp->LIBMTP_Get_File_To_File(device, id, path, progress, data) : -1;
    }
    int deleteObject(LIBMTP_mtpdevice_t* device, uint32_t id) override {
        const Libmtp* mtp = library();
        return mtp ? mtp->LIBMTP_Delete_Object(device, id) : -1;
    }
    int setFileName(LIBMTP_mtpdevice_t* device, LIBMTP_file_t* file, char const* name) override {
        const Libmtp* mtp = library();
        // On failure `file` keeps its old filename, as nothing here touches it.
        return mtp ? mtp->LIBMTP_Set_File_Name(device, file, name) : -1;
    }
    char* modelName(LIBMTP_mtpdevice_t* device) override {
        const Libmtp* mtp = library();
        // A null text reads as "not given": mtpText() turns it into an empty optional. The four
        // calls below answer the same way.
        return mtp ? mtp->LIBMTP_Get_Modelname(device) : nullptr;
    }
    char* manufacturerName(LIBMTP_mtpdevice_t* device) override {
        const Libmtp* mtp = library();
        return mtp ? mtp->LIBMTP_Get_Manufacturername(device) : nullptr;
    }
    char* serialNumber(LIBMTP_mtpdevice_t* device) override {
        const Libmtp* mtp = library();
        return mtp ? mtp->LIBMTP_Get_Serialnumber(device) : nullptr;
    }
    char* deviceVersion(LIBMTP_mtpdevice_t* device) override {
        const Libmtp* mtp = library();
        return mtp ? mtp->LIBMTP_Get_Deviceversion(device) : nullptr;
    }
    char* friendlyName(LIBMTP_mtpdevice_t* device) override {
        const Libmtp* mtp = library();
        return mtp ? mtp->LIBMTP_Get_Friendlyname(device) : nullptr;
    }
    LIBMTP_error_t* errorStack(LIBMTP_mtpdevice_t* device) override {
        const Libmtp* mtp = library();
        // Null is an empty error list, so a loop over it ends at once.
        return mtp ? mtp->LIBMTP_Get_Errorstack(device) : nullptr;
    }
    void clearErrorStack(LIBMTP_mtpdevice_t* device) override {
        if (const Libmtp* mtp = library()) mtp->LIBMTP_Clear_Errorstack(device);
    }

  private:
    // Loaded by the first call, from whichever thread makes it; a failure is logged once.
    const Libmtp* library() {
        // Threads that arrive during the load wait for it, and loaded_ is written only in here, so
        // later reads need no lock. A failed load also uses up the flag: it is not tried again,
        // and the log gets one line, not one per call.
        std::call_once(once_, [this] {
            std::string why;
            loaded_ = loadLibmtp(file_, why);
            if (!loaded_) AppLog::error(why);
        });
        // The pointer leads into this object and stays valid as long as the object does.
        return loaded_ ? &*loaded_ : nullptr;
    }

    const char* file_;
    std::once_flag once_;
    // Empty before the first call and also after a failed load.
    std::optional<Libmtp> loaded_;
};

// A local static is built at first use. That matters because the fake is installed while globals
// are still being initialised, when a global in this file might not exist yet. Naming
// libmtpCalls() as the default does not load libmtp.
std::atomic<MtpCalls*>& active() {
    static std::atomic<MtpCalls*> calls{&libmtpCalls()};
    return calls;
}

}  // namespace

// One shared object, so the whole program shares one load and one logged failure.
MtpCalls& libmtpCalls() {
    static LibmtpCalls calls(libmtpFile);
    return calls;
}

// Each result has its own load state and logs its own failure. The text behind `file` must outlive
// the first call.
std::unique_ptr<MtpCalls> libmtpCallsFrom(const char* file) {
    return std::make_unique<LibmtpCalls>(file);
}

// The pointer is read at each call. A reference taken earlier keeps leading to the calls that were
// active then.
MtpCalls& mtpCalls() { return *active().load(); }

// Stores the address and takes no ownership: `calls` must live as long as anyone may use it, and
// the previous one is not destroyed.
void useMtpCalls(MtpCalls& calls) { active().store(&calls); }

}  // namespace pathwright::kit
