// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <libmtp.h>

#include <cstdint>
#include <memory>

namespace pathwright::kit {

/// The libmtp calls the MTP code makes, one method per call with libmtp's own arguments and
/// ownership rules, so the same session runs on a real unit and on the test fake.
class MtpCalls {
  public:
    virtual ~MtpCalls() = default;

    virtual void init() = 0;
    /// The list comes back in `*devices`; the caller frees it with free().
    virtual LIBMTP_error_number_t detectRawDevices(LIBMTP_raw_device_t** devices, int* count) = 0;
    virtual LIBMTP_mtpdevice_t* openRawDeviceUncached(LIBMTP_raw_device_t* raw) = 0;
    virtual void releaseDevice(LIBMTP_mtpdevice_t* device) = 0;

    /// Fills `device->storage`; 0 on success.
    virtual int getStorage(LIBMTP_mtpdevice_t* device, int sortBy) = 0;
    /// A list the caller frees node by node with destroyFile(); NULL when empty or failed.
    virtual LIBMTP_file_t* getFilesAndFolders(LIBMTP_mtpdevice_t* device, uint32_t storage,
                                              uint32_t parent) = 0;
    virtual LIBMTP_file_t* newFile() = 0;
    virtual void destroyFile(LIBMTP_file_t* file) = 0;
    /// The new folder's id, or 0.
    virtual uint32_t createFolder(LIBMTP_mtpdevice_t* device, char* name, uint32_t parent,
                                  uint32_t storage) = 0;
    virtual int sendFileFromFile(LIBMTP_mtpdevice_t* device, char const* path, LIBMTP_file_t* file,
                                 LIBMTP_progressfunc_t progress, void const* data) = 0;
    virtual int getFileToFile(LIBMTP_mtpdevice_t* device, uint32_t id, char const* path,
                              LIBMTP_progressfunc_t progress, void const* data) = 0;
    virtual int deleteObject(LIBMTP_mtpdevice_t* device, uint32_t id) = 0;
    /// Renames the object `file->item_id`; 0 on success, and `file->filename` is then the new name.
    virtual int setFileName(LIBMTP_mtpdevice_t* device, LIBMTP_file_t* file, char const* name) = 0;

    /// The strings below are the caller's to free().
    virtual char* modelName(LIBMTP_mtpdevice_t* device) = 0;
    virtual char* manufacturerName(LIBMTP_mtpdevice_t* device) = 0;
    virtual char* serialNumber(LIBMTP_mtpdevice_t* device) = 0;
    virtual char* deviceVersion(LIBMTP_mtpdevice_t* device) = 0;
    virtual char* friendlyName(LIBMTP_mtpdevice_t* device) = 0;

    /// The device's own list; read it, then clear it.
    virtual LIBMTP_error_t* errorStack(LIBMTP_mtpdevice_t* device) = 0;
    virtual void clearErrorStack(LIBMTP_mtpdevice_t* device) = 0;
};

/// The file the real calls load libmtp from: its soname.
inline constexpr const char* libmtpFile = "libmtp.so.9";

/// The calls into the real libmtp, loaded by the first call; without it, they answer that no
/// unit is plugged in (the reason logged once).
MtpCalls& libmtpCalls();

/// Calls as libmtpCalls(), into libmtp loaded from `file` (a name or a path) on first use.
std::unique_ptr<MtpCalls> libmtpCallsFrom(const char* file);

/// The calls the program uses: the real libmtp, unless a test build installed the fake.
MtpCalls& mtpCalls();
void useMtpCalls(MtpCalls& calls);

}  // namespace pathwright::kit
