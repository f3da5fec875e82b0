// SPDX-License-Identifier: GPL-3.0-or-later
#include <algorithm>
#include <cstdlib>
#include <fstream>

#include "device/device_records.h"
#include "device/garmin_device_info.h"
#include "mtp/mtp_session.h"
#include "support/file_read.h"

namespace pathwright::kit {

namespace {

// Takes over `text` and frees it. The trimmed part is copied out first, because the view looks
// into that same memory. " Unit 7\n" gives first = 1, last = 6 and so 6 characters, "Unit 7". A
// null or blank text gives nullopt.
std::optional<std::string> mtpText(char* text) {
    if (!text) return std::nullopt;
    std::string_view const all(text);
    auto const first = all.find_first_not_of(" \t\r\n");
    std::optional<std::string> result;
    if (first != std::string_view::npos) {
        result = std::string(all.substr(first, all.find_last_not_of(" \t\r\n") - first + 1));
    }
    std::free(text);
    return result;
}

// The name is lowered before the comparison, so the literal must stay in lower case.
bool isDeviceXML(std::string_view name) {
    return DeviceRules::lowerCased(name) == "garmindevice.xml";
}

/// The file's bytes, or nothing when it cannot be read or holds more than the cap.
std::optional<std::string> readCapped(const std::filesystem::path& path, std::size_t cap,
                                      std::string& problem) {
    // The result holds either the text or the kind of failure. Each failure sets `problem` and
    // leaves the switch for the nullopt below.
    const FileRead file = readWholeFile(path, cap);
    switch (file.failure) {
        case FileRead::Failure::none:
            return file.text();
        case FileRead::Failure::open:
            problem = "the copy on this computer could not be opened";
            break;
        case FileRead::Failure::read:
            problem = "the copy on this computer could not be read";
            break;
        case FileRead::Failure::tooBig:
            problem = "it is larger than 1 MiB";
            break;
        case FileRead::Failure::notAFile:
            problem = "the copy on this computer is not a regular file";
            break;
    }
    return std::nullopt;
}

}  // namespace

// Gathers what is known of the unit: storages, GarminDevice.xml, then the texts libmtp gives.
// `scratch` is an existing folder for copies of the XML. No step ends the whole: a file that
// cannot be used leaves its reason in garminSource, and a missing text stays empty.
DeviceIdentity MTPSession::identity(const std::filesystem::path& scratch) {
    DeviceIdentity identity;
    identity.vendorID = vendorID_;
    identity.productID = productID_;
    for (auto const& place : places()) {
        identity.storages.push_back(
            {place.name, place.freeBytes, place.totalBytes, tree_.describe(place)});
    }

    // `path` is only for messages and always spells the file name the same way; `file` carries the
    // id and size that the fetch needs.
    struct Candidate {
        std::string path;
        DeviceFile file;
    };
    std::vector<Candidate> candidates;
    // Only the first storage is searched. Candidates are tried in the order they are added, so a
    // file at the top wins over one in the Garmin folder.
    if (!places().empty()) {
        auto const& first = places().front();
        for (auto const& object : first.top) {
            if (!object.isFolder && isDeviceXML(object.name)) {
                candidates.push_back(
                    {"GarminDevice.xml",
                     {object.id, object.name, object.size, object.storageID, object.parentID}});
                break;
            }
        }
        for (auto const& object : first.top) {
            // The first folder called "garmin", in whatever case, is the only one looked into.
            if (!object.isFolder || DeviceRules::lowerCased(object.name) != "garmin") continue;
            auto inside = entries(first.id, object.id);
            // A folder that cannot be listed counts as empty, so the search goes on without an
            // error.
            for (auto const& file : inside ? *inside : std::vector<Object>{}) {
                if (!file.isFolder && isDeviceXML(file.name)) {
                    candidates.push_back(
                        {object.name + "/GarminDevice.xml",
                         {file.id, file.name, file.size, file.storageID, file.parentID}});
                    break;
                }
            }
            break;
        }
    }

    // Stays only when there is no candidate; otherwise each turn of the loop writes its own result
    // over it.
    identity.garminSource = "no GarminDevice.xml found";
    for (auto const& candidate : candidates) {
        std::string problem;
        std::optional<std::string> bytes;
        // Checked before the fetch to spare the transfer of a file that would be refused.
        // readCapped() applies the same limit to the copy, whose real size may differ from the
        // listed one.
        if (candidate.file.size > GarminDeviceInfo::maxBytes) {
            problem = "it is larger than 1 MiB";
        } else {
            // The id keeps the copies of two candidates apart.
            auto const copy =
                scratch / ("GarminDevice-" + std::to_string(candidate.file.id) + ".xml");
            if (auto fetched = fetch(candidate.file, copy, nullptr); !fetched) {
                std::string const sentence = fetched.error().errorDescription();
                std::string_view const prefix = "Could not read a file from the GPS. ";
                // The reason is put after "which could not be read: " further down, so the opening
                // that says the same is cut off.
                problem = sentence.starts_with(prefix) ? sentence.substr(prefix.size()) : sentence;
            } else {
                bytes = readCapped(copy, GarminDeviceInfo::maxBytes, problem);
            }
        }
        if (!bytes) {
            identity.garminSource = candidate.path + ", which could not be read: " + problem;
            // The next candidate gets its turn. If none works, the reason of the last one is what
            // remains.
            continue;
        }
        // A file that was read but not understood does not end the search either; only a parsed
        // one does.
        if (auto info = GarminDeviceInfo::parse(std::string_view(*bytes), log_)) {
            identity.garmin = std::move(info);
            identity.garminSource = candidate.path;
            break;
        }
        identity.garminSource = candidate.path + ", which has no model in it";
    }

    identity.mtpModel = mtpText(calls_.modelName(device_));
    identity.manufacturer = mtpText(calls_.manufacturerName(device_));
    identity.serial = mtpText(calls_.serialNumber(device_));
    identity.deviceVersion = mtpText(calls_.deviceVersion(device_));
    identity.friendlyName = mtpText(calls_.friendlyName(device_));
    // The layout comes from the tree's primary storage, which need not be the first one searched
    // above. The check keeps the index from reaching into an empty list.
    if (!places().empty()) identity.layout = places()[tree_.primary()].folders.layout;
    return identity;
}

}  // namespace pathwright::kit
