#include <atomic>

#include "mtp/mtp_calls.h"

namespace pathwright::kit {

namespace {

class LibmtpCalls final : public MtpCalls {
  public:
    void init() override { LIBMTP_Init(); }
    LIBMTP_error_number_t detectRawDevices(LIBMTP_raw_device_t** devices, int* count) override {
        return LIBMTP_Detect_Raw_Devices(devices, count);
    }
    LIBMTP_mtpdevice_t* openRawDeviceUncached(LIBMTP_raw_device_t* raw) override {
        return LIBMTP_Open_Raw_Device_Uncached(raw);
    }
    void releaseDevice(LIBMTP_mtpdevice_t* device) override { LIBMTP_Release_Device(device); }
    int getStorage(LIBMTP_mtpdevice_t* device, int sortBy) override {
        return LIBMTP_Get_Storage(device, sortBy);
    }
    LIBMTP_file_t* getFilesAndFolders(LIBMTP_mtpdevice_t* device, uint32_t storage,
                                      uint32_t parent) override {
        return LIBMTP_Get_Files_And_Folders(device, storage, parent);
    }
    LIBMTP_file_t* newFile() override { return LIBMTP_new_file_t(); }
    void destroyFile(LIBMTP_file_t* file) override { LIBMTP_destroy_file_t(file); }
    uint32_t createFolder(LIBMTP_mtpdevice_t* device, char* name, uint32_t parent,
                          uint32_t storage) override {
        return LIBMTP_Create_Folder(device, name, parent, storage);
    }
    int sendFileFromFile(LIBMTP_mtpdevice_t* device, char const* path, LIBMTP_file_t* file,
                         LIBMTP_progressfunc_t progress, void const* data) override {
        return LIBMTP_Send_File_From_File(device, path, file, progress, data);
    }
    int getFileToFile(LIBMTP_mtpdevice_t* device, uint32_t id, char const* path,
                      LIBMTP_progressfunc_t progress, void const* data) override {
        return LIBMTP_Get_File_To_File(device, id, path, progress, data);
    }
    int deleteObject(LIBMTP_mtpdevice_t* device, uint32_t id) override {
        return LIBMTP_Delete_Object(device, id);
    }
    int setFileName(LIBMTP_mtpdevice_t* device, LIBMTP_file_t* file, char const* name) override {
        return LIBMTP_Set_File_Name(device, file, name);
    }
    char* modelName(LIBMTP_mtpdevice_t* device) override { return LIBMTP_Get_Modelname(device); }
    char* manufacturerName(LIBMTP_mtpdevice_t* device) override {
        return LIBMTP_Get_Manufacturername(device);
    }
    char* serialNumber(LIBMTP_mtpdevice_t* device) override {
        return LIBMTP_Get_Serialnumber(device);
    }
    char* deviceVersion(LIBMTP_mtpdevice_t* device) override {
        return LIBMTP_Get_Deviceversion(device);
    }
    char* friendlyName(LIBMTP_mtpdevice_t* device) override {
        return LIBMTP_Get_Friendlyname(device);
    }
    LIBMTP_error_t* errorStack(LIBMTP_mtpdevice_t* device) override {
        return LIBMTP_Get_Errorstack(device);
    }
    void clearErrorStack(LIBMTP_mtpdevice_t* device) override { LIBMTP_Clear_Errorstack(device); }
};

std::atomic<MtpCalls*>& active() {
    static std::atomic<MtpCalls*> calls{&libmtpCalls()};
    return calls;
}

}  // namespace

MtpCalls& libmtpCalls() {
    static LibmtpCalls calls;
    return calls;
}

MtpCalls& mtpCalls() { return *active().load(); }

void useMtpCalls(MtpCalls& calls) { active().store(&calls); }

}  // namespace pathwright::kit
