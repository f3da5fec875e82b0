// SPDX-License-Identifier: GPL-3.0-or-later
#include "device_lines.h"

#include <fmt/format.h>

#include <regex>

#include "program_run.h"

namespace pathwright::clitest {

// Turns the text of a device listing into comparable lines and builds the lines it should equal.
// The masking half swaps ids and free space for "#" once their form checks out; the building half
// prints the same "#" when an id or free space is absent. Both halves must keep the same spacing,
// or matching output would compare as different.
std::vector<std::string> maskedDeviceLines(const std::string& out) {
    static const std::regex file(R"(^  ( *)([0-9]+)  ( *[0-9]+ bytes  .*)$)");
    static const std::regex storage(
        R"(^(  ".*"(?: \(routes go here unless told\))?: )(.+)( free; routes in .*)$)");
    static const std::regex byteCount(
        R"(^(Zero KB|1 byte|[0-9]+ bytes|[0-9]+(\.[0-9]{1,2})? (KB|MB|GB|TB|PB))$)");
    std::vector<std::string> result;
    for (const std::string& line : lines(out)) {
        std::smatch match;
        if (std::regex_match(line, match, file)) {
            const std::size_t width = match[1].length() + match[2].length();
            // An id of under six digits must have blanks enough to fill six columns, as 42 has
            // four before it (4 + 2 = 6); a longer one, such as 1234567, must have none.
            const bool aligned = match[2].length() >= 6 ? match[1].length() == 0 : width == 6;
            result.push_back(aligned ? "  #  " + match[3].str() : line);
        } else if (std::regex_match(line, match, storage)) {
            const std::string free = match[2].str();
            // Text that is no byte count, such as "1.234 GB" with its three decimals, leaves the
            // line unmasked.
            result.push_back(
                std::regex_match(free, byteCount) ? match[1].str() + "#" + match[3].str() : line);
        } else {
            result.push_back(line);
        }
    }
    return result;
}

std::string fileLine(std::optional<std::uint32_t> id, std::uint64_t size, const std::string& name,
                     const std::string& summary, const std::string& storage) {
    return fmt::format("  {}  {:>8} bytes  {}  ({}){}",
                       id ? fmt::format("{:>6}", *id) : std::string("#"), size, name, summary,
                       storage.empty() ? std::string() : "  [" + storage + "]");
}

std::string storageLine(const std::string& name, bool primary, const std::string& free,
                        const std::string& gpxPath, const std::string& mapPath) {
    return fmt::format("  \"{}\"{}: {} free; routes in {}, maps in {}", name,
                       primary ? " (routes go here unless told)" : "", free.empty() ? "#" : free,
                       gpxPath.empty() ? "no GPX folder" : gpxPath,
                       mapPath.empty() ? "no Map folder" : mapPath);
}

std::string summary(int routes, int tracks, int stops) {
    return fmt::format("{} routes, {} tracks, {} stops", routes, tracks, stops);
}

}  // namespace pathwright::clitest
