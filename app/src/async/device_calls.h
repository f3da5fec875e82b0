// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "async/main_thread.h"
#include "service/device_service.h"
#include "service/device_snapshot.h"

namespace pathwright::app {

/// The device service's operations for code on the main thread. Each result, and each step of a
/// map's progress, is handed to the main thread for its context, in the order the service did
/// them, and dropped when the context is gone. Call on the main thread.
class DeviceCalls {
  public:
    template <class T>
    using Done = std::function<void(kit::Result<T>)>;
    using Progress = kit::DeviceService::Progress;
    using MapProgress = kit::DeviceService::MapProgress;
    using NamedData = kit::DeviceService::NamedData;

    explicit DeviceCalls(kit::DeviceService& service) : service_(service) {}

    void snapshot(QObject* context, std::optional<std::set<std::string>> archiveKnown,
                  Done<kit::DeviceSnapshot> done);
    void upload(QObject* context, std::vector<NamedData> files,
                std::vector<kit::DeviceFile> replacing, std::optional<std::uint32_t> storage,
                Done<void> done);
    void deleteFiles(QObject* context, std::vector<kit::DeviceFile> files, Done<void> done);
    void replace(QObject* context, kit::DeviceFile file, std::string name,
                 std::vector<std::uint8_t> data, Done<void> done);
    /// Progress reaches the main thread before the result; steps that come faster than the main
    /// thread takes them are merged into the latest.
    void sendMap(QObject* context, std::filesystem::path url, std::string name,
                 std::optional<std::uint32_t> storage, MapProgress progress, Done<void> done);
    void backUpMap(QObject* context, kit::DeviceFile file, Progress progress,
                   Done<std::filesystem::path> done);
    void deleteMap(QObject* context, kit::DeviceFile file, Progress progress,
                   Done<std::filesystem::path> done);
    void eject(QObject* context, std::vector<std::filesystem::path> volumes, Done<void> done);
    /// Any body on the open unit; the name is what a fault is logged under.
    template <class T>
    void perform(QObject* context, std::string operation, kit::DeviceService::Body<T> body,
                 Done<T> done);

    /// The completion that hands the result to the main thread.
    template <class T>
    static kit::DeviceService::Done<T> onMain(QObject* context, Done<T> done);

  private:
    kit::DeviceService& service_;
};

template <class T>
kit::DeviceService::Done<T> DeviceCalls::onMain(QObject* context, Done<T> done) {
    return [receiver = Receiver(context), done = std::move(done)](kit::Result<T> result) {
        auto value = std::make_shared<kit::Result<T>>(std::move(result));
        MainThread::post(receiver, [done, value] { done(std::move(*value)); });
    };
}

template <class T>
void DeviceCalls::perform(QObject* context, std::string operation, kit::DeviceService::Body<T> body,
                          Done<T> done) {
    service_.perform<T>(std::move(operation), std::move(body), onMain<T>(context, std::move(done)));
}

}  // namespace pathwright::app
