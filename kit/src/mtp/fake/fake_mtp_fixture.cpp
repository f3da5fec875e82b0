#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>

#include "mtp/fake/fake_mtp.h"

namespace pathwright::kit {

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr uint64_t defaultTotal = uint64_t{8} << 30;

std::optional<FakeCall> callNamed(std::string const& name) {
    static std::pair<char const*, FakeCall> const names[] = {
        {"detectRawDevices", FakeCall::detectRawDevices},
        {"openRawDevice", FakeCall::openRawDevice},
        {"getStorage", FakeCall::getStorage},
        {"getFilesAndFolders", FakeCall::getFilesAndFolders},
        {"newFile", FakeCall::newFile},
        {"createFolder", FakeCall::createFolder},
        {"sendFile", FakeCall::sendFile},
        {"getFile", FakeCall::getFile},
        {"deleteObject", FakeCall::deleteObject},
        {"setFileName", FakeCall::setFileName},
    };
    for (auto const& [text, call] : names) {
        if (name == text) return call;
    }
    return std::nullopt;
}

std::optional<std::string> text(json const& unit, char const* key,
                                std::optional<std::string> fallback) {
    if (!unit.contains(key)) return fallback;
    if (unit[key].is_null()) return std::nullopt;
    return unit[key].get<std::string>();
}

std::vector<fs::path> sorted(fs::path const& folder) {
    std::vector<fs::path> entries;
    for (auto const& entry : fs::directory_iterator(folder)) entries.push_back(entry.path());
    std::sort(entries.begin(), entries.end());
    return entries;
}

struct Loader {
    FakeMtp& fake;
    uint64_t used = 0;

    void tree(uint32_t storage, uint32_t parent, fs::path const& folder) {
        for (auto const& path : sorted(folder)) {
            auto const status = fs::symlink_status(path);
            std::string name = path.filename().string();
            if (fs::is_directory(status)) {
                tree(storage, fake.addFolder(storage, parent, name), path);
            } else if (fs::is_regular_file(status) && name != ".gitkeep") {
                std::ifstream in(path, std::ios::binary);
                std::string data((std::istreambuf_iterator<char>(in)),
                                 std::istreambuf_iterator<char>());
                used += data.size();
                fake.addFile(storage, parent, name, std::move(data));
            }
        }
    }
};

}  // namespace

std::optional<std::string> FakeMtp::load(std::string const& folder) {
    fs::path const root(folder);
    std::error_code error;
    if (!fs::is_directory(root, error)) return folder + " is not a folder";
    try {
        json unit = json::object();
        if (fs::exists(root / "unit.json")) {
            std::ifstream in(root / "unit.json", std::ios::binary);
            unit = json::parse(in);
            if (!unit.is_object()) return "unit.json is not a JSON object";
        }
        attached = unit.value("attached", true);
        vendorID = unit.value("vendorID", vendorID);
        productID = unit.value("productID", productID);
        chunkBytes = unit.value("chunkBytes", chunkBytes);
        model = text(unit, "model", model);
        manufacturer = text(unit, "manufacturer", manufacturer);
        serial = text(unit, "serial", serial);
        version = text(unit, "deviceVersion", version);
        friendly = text(unit, "friendlyName", friendly);

        json storages = json::array();
        if (unit.contains("storages")) {
            storages = unit["storages"];
        } else {
            for (auto const& path : sorted(root)) {
                if (fs::is_directory(fs::symlink_status(path))) {
                    storages.push_back({{"folder", path.filename().string()}});
                }
            }
        }
        for (auto const& entry : storages) {
            auto const name = entry.at("folder").get<std::string>();
            if (name.empty() || name.find('/') != std::string::npos || name == "." ||
                name == "..") {
                return "storage folder " + name + " is not a plain name";
            }
            if (!fs::is_directory(root / name)) return "no storage folder " + name;
            auto const total = entry.value("totalBytes", defaultTotal);
            std::optional<uint32_t> id;
            if (entry.contains("id")) id = entry["id"].get<uint32_t>();
            uint32_t const storage = addStorage(text(entry, "description", name), total, 0, id);
            storageFolders_[storage] = name;
            Loader loader{*this};
            loader.tree(storage, 0, root / name);
            uint64_t const free = entry.contains("freeBytes")
                                      ? entry["freeBytes"].get<uint64_t>()
                                      : (loader.used < total ? total - loader.used : 0);
            std::lock_guard lock(mutex_);
            for (auto& candidate : storages_) {
                if (candidate.id == storage) candidate.freeBytes = free;
            }
        }

        json const names = unit.value("names", json::object());
        for (auto const& [path, name] : names.items()) {
            auto const slash = path.find('/');
            std::optional<uint32_t> storage;
            for (auto const& [id, folderName] : storageFolders_)
                if (slash != std::string::npos && folderName == path.substr(0, slash)) storage = id;
            auto const found = storage ? find(*storage, path.substr(slash + 1)) : std::nullopt;
            if (!found) return "names: no object " + path;
            loadedAs_[found->id] = found->name;
            rename(found->id, name.get<std::string>());
        }
        for (auto const& entry : unit.value("faults", json::array())) {
            FakeFault fault;
            auto const call = callNamed(entry.at("call").get<std::string>());
            if (!call) return "no fake call " + entry.at("call").get<std::string>();
            fault.call = *call;
            fault.errors = entry.value("errors", std::vector<std::string>{});
            fault.code = entry.value("code", fault.code);
            fault.afterBytes = entry.value("afterBytes", fault.afterBytes);
            fault.leavesObject = entry.value("leavesObject", fault.leavesObject);
            fault.skip = entry.value("skip", fault.skip);
            if (entry.contains("target")) fault.target = entry["target"].get<uint32_t>();
            fail(std::move(fault));
        }
        for (auto const& standing : unit.value("errors", std::vector<std::string>{})) {
            pushError(standing);
        }
    } catch (std::exception const& fault) {
        return std::string("unit.json: ") + fault.what();
    }
    return std::nullopt;
}

void FakeMtp::writeBack() const {
    if (!mirrorFolder) return;
    std::lock_guard lock(mutex_);
    const fs::path root(*mirrorFolder);
    auto write = [&](auto& self, uint32_t storage, uint32_t parent,
                     fs::path const& folder) -> void {
        for (auto const& [id, object] : objects_) {
            if (object.storage != storage || object.parent != parent) continue;
            // A name from "names" may be one no folder can hold; the file keeps its fixture name.
            auto const kept = loadedAs_.find(id);
            std::string const name = kept != loadedAs_.end() ? kept->second : object.name;
            if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
                continue;
            if (object.folder) {
                fs::create_directory(folder / name);
                self(self, storage, id, folder / name);
            } else {
                std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
                out.write(object.data.data(), static_cast<std::streamsize>(object.data.size()));
                if (!out) throw std::runtime_error("could not write " + (folder / name).string());
            }
        }
    };
    try {
        for (auto const& [storage, name] : storageFolders_) {
            if (!knownStorage(storage)) continue;
            fs::remove_all(root / name);
            fs::create_directory(root / name);
            write(write, storage, 0, root / name);
        }
    } catch (std::exception const& fault) {
        std::fprintf(stderr, "fake libmtp: could not write the unit back into %s: %s\n",
                     mirrorFolder->c_str(), fault.what());
    }
}

}  // namespace pathwright::kit
