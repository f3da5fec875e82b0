// SPDX-License-Identifier: GPL-3.0-or-later
#include "finder/mount_table.h"

#include <algorithm>
#include <array>
#include <charconv>

#include "finder/sysfs_files.h"

namespace pathwright::kit {
namespace {

// Turns mountinfo text into MountEntry records and answers questions about them. The file is
// loaded whole, cut at newlines, and each line is split at blanks before its octal escapes are
// undone, because an unescaped blank in a path would otherwise split the field. A malformed line
// is dropped on its own; only an unreadable file makes the whole read fail.
bool hasOption(std::string_view options, std::string_view option) {
    std::size_t start = 0;
    while (start <= options.size()) {
        std::size_t comma = options.find(',', start);
        if (comma == std::string_view::npos) comma = options.size();
        // Whole parts are compared, so "errors=remount-ro" does not pass for "ro".
        if (options.substr(start, comma - start) == option) return true;
        start = comma + 1;
    }
    return false;
}

// The kernel writes blank, tab, newline and backslash in paths as \040, \011, \012 and \134.
std::string unescape(std::string_view field) {
    std::string out;
    out.reserve(field.size());
    for (std::size_t i = 0; i < field.size(); ++i) {
        // The three digits must all be there. The first stops at 3 so that the value fits a byte:
        // \040 gives 0 * 64 + 4 * 8 + 0 = 32, a blank. Any other backslash is copied as it stands.
        if (field[i] == '\\' && field.size() - i > 3) {
            const char a = field[i + 1], b = field[i + 2], c = field[i + 3];
            if (a >= '0' && a <= '3' && b >= '0' && b <= '7' && c >= '0' && c <= '7') {
                out.push_back(static_cast<char>((a - '0') * 64 + (b - '0') * 8 + (c - '0')));
                i += 3;
                continue;
            }
        }
        out.push_back(field[i]);
    }
    return out;
}

// A run of blanks counts as one separator, so no field is empty. The views point into the line and
// must not outlive its text.
std::vector<std::string_view> fields(std::string_view line) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && line[i] == ' ') ++i;
        std::size_t start = i;
        while (i < line.size() && line[i] != ' ') ++i;
        if (i > start) out.push_back(line.substr(start, i - start));
    }
    return out;
}

// The number must fill the whole text: "8x" fails, yet leaves 8 in value, so callers have to check
// the result before using it.
bool parseNumber(std::string_view text, unsigned& value) {
    if (text.empty()) return false;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

}  // namespace

bool MountEntry::readOnly() const {
    return hasOption(mountOptions, "ro") || hasOption(superOptions, "ro");
}

bool MountEntry::isNetwork() const {
    static constexpr std::array<std::string_view, 20> networkTypes = {
        "nfs",   "nfs4",       "cifs",           "smb3",        "smbfs",     "ncpfs",      "afs",
        "coda",  "9p",         "ceph",           "glusterfs",   "lustre",    "gfs2",       "ocfs2",
        "davfs", "fuse.sshfs", "fuse.glusterfs", "fuse.rclone", "fuse.s3fs", "fuse.davfs2"};
    // Types are matched whole. A local "fuseblk" volume is not listed and does not begin with
    // "fuse.", so it counts as local.
    if (std::find(networkTypes.begin(), networkTypes.end(), fsType) != networkTypes.end())
        return true;
    // A network share reached through FUSE names its host in the source: "host:/path" or
    // "//host/share".
    if (fsType.rfind("fuse.", 0) == 0 &&
        (source.rfind("//", 0) == 0 || source.find(":/") != std::string::npos))
        return true;
    return false;
}

namespace mount_table {

std::optional<MountEntry> parseLine(std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const auto parts = fields(line);
    // id, parent id, major:minor, root, mount point, options, optional fields..., "-", type,
    // source, super options
    if (parts.size() < 10) return std::nullopt;
    // The optional fields start at index 6 and vary in number, so what follows them can only be
    // found from the lone "-". With none of them the "-" is at 6 and the line has 6 + 4 = 10
    // fields, the least accepted above.
    const auto separator = std::find(parts.begin() + 6, parts.end(), std::string_view("-"));
    // The four are the "-" itself, the type, the source and the super options read below.
    if (separator == parts.end() || parts.end() - separator < 4) return std::nullopt;
    MountEntry entry;
    const std::string_view device = parts[2];
    const std::size_t colon = device.find(':');
    if (colon == std::string_view::npos || !parseNumber(device.substr(0, colon), entry.major) ||
        !parseNumber(device.substr(colon + 1), entry.minor))
        return std::nullopt;
    entry.root = unescape(parts[3]);
    entry.mountPoint = unescape(parts[4]);
    entry.mountOptions = std::string(parts[5]);
    entry.fsType = unescape(separator[1]);
    entry.source = unescape(separator[2]);
    entry.superOptions = std::string(separator[3]);
    return entry;
}

std::vector<MountEntry> parse(std::string_view text) {
    std::vector<MountEntry> entries;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        // The last line may lack its newline; it then ends with the text.
        if (end == std::string_view::npos) end = text.size();
        if (auto entry = parseLine(text.substr(start, end - start)))
            entries.push_back(std::move(*entry));
        start = end + 1;
    }
    return entries;
}

std::optional<std::vector<MountEntry>> read(const std::filesystem::path& file,
                                            std::string& reason) {
    auto text = sysfs_files::readFile(file, 16u << 20, reason);
    if (!text) return std::nullopt;
    return parse(*text);
}

}  // namespace mount_table
}  // namespace pathwright::kit
