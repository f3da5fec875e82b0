// SPDX-License-Identifier: GPL-3.0-or-later
#include "history/open_histories.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>

#include "base/stored_read.h"

namespace pathwright::bridge::history {

namespace {

struct Table {
    std::mutex mutex;
    bool broken = false;
    std::uint64_t lastHandle = 0;
    std::map<std::uint64_t, std::unique_ptr<core::history::TrackHistory>> histories;
    std::function<void(std::string_view)> fault;
};

Table& table() {
    static Table* shared = new Table;  // never dropped, so no command outlives it at exit
    return *shared;
}

}  // namespace

call::Answer OpenHistories::with(const call::Request& request, const Body& body) {
    const auto handle = request.count("handle");
    if (!handle) return handle.failure();
    Table& open = table();
    std::lock_guard lock(open.mutex);
    if (open.broken) return call::Failure{"the history is broken"};
    const auto found = open.histories.find(*handle);
    if (found == open.histories.end()) return call::Failure{"that history is closed"};
    try {
        // The command line and a window may both hold this folder's history: each command
        // starts from the stored list, under the list's lock between processes.
        core::history::TrackHistory& history = *found->second;
        const base::ListLock across(history.folder() / "history.json");
        history.refresh();
        if (open.fault) open.fault(request.name());
        return body(history);
    } catch (...) {
        open.broken = true;
        throw;
    }
}

namespace {

bool sameFolder(const std::filesystem::path& a, const std::filesystem::path& b) {
    std::error_code code;
    if (std::filesystem::equivalent(a, b, code)) return true;
    return std::filesystem::absolute(a, code).lexically_normal() ==
           std::filesystem::absolute(b, code).lexically_normal();
}

}  // namespace

call::Answer OpenHistories::withOpenFolder(
    const std::vector<std::filesystem::path>& folders,
    const std::function<call::Answer(const std::filesystem::path* open)>& body) {
    Table& open = table();
    std::lock_guard lock(open.mutex);
    // Both lists are read, merged and written: each under its lock between processes, taken in
    // one order so two moves never wait on each other.
    // One folder under two names is locked once: a second lock of it would wait on the first.
    std::vector<std::filesystem::path> lists;
    for (const std::filesystem::path& folder : folders) {
        std::error_code code;
        const auto resolved = std::filesystem::weakly_canonical(folder, code);
        lists.push_back((code ? folder : resolved).lexically_normal() / "history.json");
    }
    std::sort(lists.begin(), lists.end());
    lists.erase(std::unique(lists.begin(), lists.end()), lists.end());
    std::vector<base::ListLock> across;
    across.reserve(lists.size());
    for (const std::filesystem::path& list : lists) across.emplace_back(list);
    for (const std::filesystem::path& folder : folders) {
        for (const auto& [handle, history] : open.histories)
            if (sameFolder(history->folder(), folder)) return body(&folder);
    }
    return body(nullptr);
}

std::optional<std::uint64_t> OpenHistories::add(
    std::unique_ptr<core::history::TrackHistory> history) {
    Table& open = table();
    std::lock_guard lock(open.mutex);
    if (open.broken) return std::nullopt;
    const std::uint64_t handle = ++open.lastHandle;
    try {
        open.histories.emplace(handle, std::move(history));
    } catch (...) {
        open.broken = true;
        throw;
    }
    return handle;
}

bool OpenHistories::close(std::uint64_t handle) {
    Table& open = table();
    std::lock_guard lock(open.mutex);
    if (open.broken) return false;
    open.histories.erase(handle);
    return true;
}

void OpenHistories::setFaultForTests(std::function<void(std::string_view command)> fault) {
    Table& open = table();
    std::lock_guard lock(open.mutex);
    open.fault = std::move(fault);
}

}  // namespace pathwright::bridge::history
