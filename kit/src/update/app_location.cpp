// SPDX-License-Identifier: GPL-3.0-or-later
#include "update/app_location.h"

#include <array>
#include <cstdlib>
#include <vector>

#include "support/app_folders.h"

namespace pathwright::kit {
namespace {

// Answers where an app lies by comparing path text, without resolving links on disk. standard()
// brings a path to one spelling, and the prefix tests and shorten() compare only such spellings,
// while isTranslocated() searches the path as given. logText() combines shorten() and
// isTranslocated().
bool startsWith(std::string_view text, std::string_view lead) {
    return text.substr(0, lead.size()) == lead;
}

}  // namespace

std::string AppLocation::standard(std::string_view path) {
    std::string text(path);
    // substr(1) drops only the "~" and keeps the slash. A path such as "~name/x" is left as it is.
    if (text == "~" || startsWith(text, "~/")) text = AppFolders::home().string() + text.substr(1);
    const bool absolute = startsWith(text, "/");
    std::vector<std::string> parts;
    std::size_t at = 0;
    // The bound includes size(), so the last part is read even without a closing slash; at then
    // becomes size() + 1 and ends the loop.
    while (at <= text.size()) {
        const auto slash = std::min(text.find('/', at), text.size());
        std::string part = text.substr(at, slash - at);
        at = slash + 1;
        if (part.empty() || part == ".") continue;
        // "/opt/a/../b" pops "a" and gives "/opt/b", and ".." at the root is dropped. A relative
        // path keeps its "..", since what it climbs out of is unknown.
        if (part == ".." && absolute) {
            if (!parts.empty()) parts.pop_back();
            continue;
        }
        parts.push_back(std::move(part));
    }
    std::string out = absolute ? "/" : "";
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) out += '/';
        out += parts[i];
    }
    return out;
}

std::string AppLocation::shorten(std::string_view path, std::string_view home) {
    const std::string p = standard(path);
    const std::string h = standard(home);
    if (p == h) return "~";
    // The added slash keeps home "/home/a" from matching "/home/ab". An empty home is ruled out
    // first, as its lone "/" would match every absolute path.
    if (!h.empty() && startsWith(p, h + "/")) return "~" + p.substr(h.size());
    return p;
}

bool AppLocation::isInApplications(std::string_view path, std::string_view home) {
    const std::string p = standard(path);
    const std::string h = standard(home);
    // Each lead ends in a slash, so "/optional/x" does not match, and neither does "/opt" itself.
    for (std::string_view lead : {"/Applications/", "/opt/", "/usr/"})
        if (startsWith(p, lead)) return true;
    for (std::string_view under : {"/Applications/", "/.local/opt/"})
        if (startsWith(p, h + std::string(under))) return true;
    return false;
}

bool AppLocation::isTranslocated(std::string_view path) {
    return path.find("/AppTranslocation/") != std::string_view::npos;
}

bool AppLocation::isOnAnotherVolume(std::string_view path) {
    const std::string p = standard(path);
    for (std::string_view lead : {"/Volumes/", "/media/", "/run/media/", "/mnt/"})
        if (startsWith(p, lead)) return true;
    return false;
}

std::string AppLocation::logText(std::string_view running,
                                 const std::optional<std::string>& original,
                                 std::string_view home) {
    std::string text = shorten(original ? std::string_view(*original) : running, home);
    if (original || isTranslocated(running)) text += " (run by macOS from a hidden copy)";
    return text;
}

}  // namespace pathwright::kit
