// SPDX-License-Identifier: GPL-3.0-or-later
#include "bridge/shared_code_log.h"

#include <QString>
#include <map>
#include <mutex>

#include "bridge/bridge.h"
#include "pathwright.h"

namespace pathwright::kit {
namespace {

DeviceLog& current() {
    static DeviceLog log = DeviceLog::silent();
    return log;
}

std::mutex& seenLock() {
    static std::mutex lock;
    return lock;
}

std::map<std::string, std::int64_t>& seen() {
    static std::map<std::string, std::int64_t> table;
    return table;
}

void receive(std::int32_t level, const char* text) {
    if (!text) return;
    // Qt replaces bad UTF-8 with U+FFFD, so the log gets valid text whatever the core sends.
    const std::string line = QString::fromUtf8(text).toStdString();
    if (level == 0) {
        current().note(line);
    } else {
        current().error(line);
    }
}

// Counts 1 to 3 add nothing; after those, counted lets through only multiples of 100, so the first
// number shown is 100.
std::string withCount(std::int64_t count) {
    return count >= 4 ? " (" + std::to_string(count) + " times)" : std::string();
}

}  // namespace

void SharedCodeLog::start(DeviceLog log) {
    // Set before the callback is registered, so a line the core sends straight away finds the log
    // in place.
    current() = std::move(log);
    pw_set_log(&receive);
}

const DeviceLog& SharedCodeLog::log() { return current(); }

std::string SharedCodeLog::message(const std::exception& error) {
    if (const auto* bridge = dynamic_cast<const BridgeError*>(&error)) return bridge->message();
    if (dynamic_cast<const DecodingError*>(&error))
        return std::string("the answer did not fit: ") + error.what();
    return error.what();
}

std::optional<std::int64_t> SharedCodeLog::counted(const std::string& key) {
    std::int64_t count = 0;
    {
        std::lock_guard hold(seenLock());
        auto& table = seen();
        // Keeps ever-changing texts from growing the table without end; after a clear every key
        // counts from 1 again and is logged afresh.
        if (table.size() > 1000) table.clear();
        count = ++table[key];
    }
    if (count <= 3 || count % 100 == 0) return count;
    return std::nullopt;
}

void SharedCodeLog::failed(std::string_view command, const std::exception& error) {
    const std::string text = message(error);
    std::string key = "call";
    key += command;
    // The zero byte marks where the command ends, so command ab with text c and command a with
    // text bc stay separate keys.
    key.push_back('\0');
    key += text;
    const auto count = counted(key);
    if (!count) return;
    current().error("shared code: " + std::string(command) + " failed" + withCount(*count) + ": " +
                    text);
}

void SharedCodeLog::repeated(std::string_view line) {
    // The prefix keeps these lines apart from the call keys of failed, which share the table.
    const auto count = counted("line" + std::string(line));
    if (!count) return;
    current().error(std::string(line) + withCount(*count));
}

}  // namespace pathwright::kit
