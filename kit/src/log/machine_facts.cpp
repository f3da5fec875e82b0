// SPDX-License-Identifier: GPL-3.0-or-later
#include "log/machine_facts.h"

#include <sys/utsname.h>

#include <QLocale>
#include <QStringList>
#include <QTimeZone>
#include <algorithm>
#include <fstream>
#include <map>

#include "support/app_folders.h"
#include "support/text.h"

namespace pathwright::kit {
namespace {

namespace fs = std::filesystem;

// Fact files are a line or two; cpuinfo of a large machine is the biggest, far below this.
constexpr std::size_t largestFactFile = 1024 * 1024;

// A file that cannot be opened gives nothing, while an empty one gives an empty text.
std::optional<std::string> readSmall(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    // Grown as it is read: most fact files are a line, and the first megabyte is all that counts.
    std::string text;
    char buffer[4096];
    // The last, partly filled read marks the stream as failed but still counts its bytes, so the
    // loop tests gcount() and not the stream: 5000 bytes arrive as 4096, then 904, then 0. No file
    // size is asked for, since files under /proc commonly report zero.
    while (text.size() < largestFactFile && in.read(buffer, sizeof buffer).gcount() > 0)
        text.append(buffer,
                    std::min(static_cast<std::size_t>(in.gcount()), largestFactFile - text.size()));
    return repairedUtf8(text);
}

std::optional<std::string> firstLine(const fs::path& path) {
    auto text = readSmall(path);
    if (!text) return std::nullopt;
    // Without a line feed, find() gives npos and substr() takes the whole text.
    std::string line = trimmedText(text->substr(0, text->find('\n')));
    // A blank line counts as an absent fact, so callers never get an empty string.
    if (line.empty()) return std::nullopt;
    return line;
}

// os-release: KEY=value lines, values optionally quoted with shell escapes.
std::map<std::string, std::string> osRelease(const std::string& text) {
    std::map<std::string, std::string> out;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        // Moves on before any of the checks below can skip the line; otherwise a comment line
        // would be read for ever.
        at = end + 1;
        size_t equals = line.find('=');
        if (line.empty() || line[0] == '#' || equals == std::string::npos) continue;
        std::string value = line.substr(equals + 1);
        // The length check keeps a lone quote from being taken as both the opening and the closing
        // one.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
            value.back() == value.front()) {
            std::string unquoted;
            for (size_t i = 1; i + 1 < value.size(); ++i) {
                // Inside double quotes a backslash is dropped and the next character taken as it
                // is, so "a\"b" gives a"b. In single quotes it stays. The bound keeps the closing
                // quote from being taken as the escaped character.
                if (value[i] == '\\' && value.front() == '"' && i + 2 < value.size()) ++i;
                unquoted += value[i];
            }
            value = unquoted;
        }
        // When a key occurs twice, the later line wins.
        out[trimmedText(line.substr(0, equals))] = trimmedText(value);
    }
    return out;
}

// Goes on to the next file not only when one cannot be read but also when it holds no usable name.
std::optional<std::string> systemName(const std::vector<fs::path>& files) {
    for (const auto& file : files) {
        auto text = readSmall(file);
        if (!text) continue;
        auto fields = osRelease(*text);
        if (auto pretty = fields.find("PRETTY_NAME");
            pretty != fields.end() && !pretty->second.empty())
            return pretty->second;
        std::string name = fields.count("NAME") ? fields["NAME"] : "";
        std::string version = fields.count("VERSION") ? fields["VERSION"] : "";
        // Trimming removes the joining space when only one of the two is there.
        std::string both = trimmedText(name + " " + version);
        if (!both.empty()) return both;
    }
    return std::nullopt;
}

std::optional<std::string> processorName(const fs::path& cpuinfo) {
    auto text = readSmall(cpuinfo);
    if (!text) return std::nullopt;
    // x86 names the processor "model name"; many ARM boards name the board "Model" instead.
    for (const char* label : {"model name", "Model"}) {
        // Each label gets its own pass over the whole text, so a "model name" anywhere wins over
        // an earlier "Model".
        size_t at = 0;
        while (at < text->size()) {
            size_t end = text->find('\n', at);
            if (end == std::string::npos) end = text->size();
            std::string line = text->substr(at, end - at);
            at = end + 1;
            size_t colon = line.find(':');
            // The whole trimmed key must match, case included, so the numeric "model" line of x86
            // is not taken for "Model".
            if (colon == std::string::npos || trimmedText(line.substr(0, colon)) != label) continue;
            std::string value = trimmedText(line.substr(colon + 1));
            if (!value.empty()) return value;
        }
    }
    return std::nullopt;
}

std::string toUtf8(const QString& text) {
    QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

std::string runningFrom() {
    std::error_code failure;
    // Our own executable, not a fact of the system, so the fixture roots do not apply.
    fs::path executable = fs::read_symlink("/proc/self/exe", failure);
    if (failure) return "unknown";
    std::string path = executable.string();
    std::string home = AppFolders::home().string();
    // The added slash keeps a sibling folder out: with home /home/ann, /home/ann/bin/x becomes
    // ~/bin/x, but /home/ann2/x stays whole. The size check leaves paths alone when home is just
    // "/".
    if (home.size() > 1 && path.rfind(home + "/", 0) == 0) return "~" + path.substr(home.size());
    return path;
}

}  // namespace

// Each fact is read on its own, so one that is missing leaves its field empty and does not stop
// the others.
MachineFacts MachineFacts::read(const EnvironmentRoots& roots,
                                const std::vector<fs::path>& osReleaseFiles) {
    MachineFacts facts;
    facts.system = systemName(osReleaseFiles);
    utsname names{};
    // If the call fails, kernel stays absent and architecture stays an empty string.
    if (::uname(&names) == 0) {
        facts.kernel = names.release;
        facts.architecture = names.machine;
    }
    facts.vendor = firstLine(roots.sysfs / "class/dmi/id/sys_vendor");
    facts.model = firstLine(roots.sysfs / "class/dmi/id/product_name");
    facts.processor = processorName(roots.proc / "cpuinfo");
    QLocale locale = QLocale::system();
    facts.locale = toUtf8(locale.name());
    for (const QString& language : locale.uiLanguages())
        facts.languages.push_back(toUtf8(language));
    facts.timeZone = toUtf8(QString::fromUtf8(QTimeZone::systemTimeZoneId()));
    facts.location = runningFrom();
    return facts;
}

}  // namespace pathwright::kit
