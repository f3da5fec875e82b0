// SPDX-License-Identifier: GPL-3.0-or-later
#include "storages/storage_check.h"

#include <algorithm>

#include "logging/logging.h"

namespace pathwright::core::storages {
namespace {

// Remembers for each GPS unit which storages it has shown, counts the connections in a row each
// one was absent, and words a message when some are missing. check works on a copy of the memory
// it is given, so the caller has to pass the returned one to the next call for the counts to build
// up.
std::string joined(const std::vector<std::string>& names, const std::string& between) {
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) text += between;
        text += names[i];
    }
    return text;
}

}  // namespace

StorageCheck check(const SeenStorages& seen, const std::string& unit,
                   const std::vector<std::string>& present) {
    StorageCheck answer{seen, {}, std::nullopt};
    // A unit not seen before gets an empty entry here, so its first connection reports nothing
    // missing.
    auto& entry = answer.seen[unit];
    std::vector<std::string> gone;
    for (auto& [name, count] : entry) {
        if (std::find(present.begin(), present.end(), name) != present.end()) {
            count = 0;
            continue;
        }
        // Stops at the top value, as wrapping round to 0 would read as present.
        if (count < UINT32_MAX) ++count;
        answer.missing.push_back(name);
        // Erasing here would invalidate the running loop, so names are collected first. The third
        // miss in a row is still reported to the user before the name is forgotten.
        if (count >= missingLimit) gone.push_back(name);
    }
    for (const auto& name : gone) {
        entry.erase(name);
        logging::note("GPS: " + name + " has not shown over USB at " +
                      std::to_string(missingLimit) +
                      " connections in a row; it is not looked for any more (taken out?)");
    }
    // Adds only names that are new; known ones were set to 0 above. A forgotten storage that
    // returns starts afresh.
    for (const auto& name : present) entry.try_emplace(name, 0);
    if (answer.missing.empty()) return answer;

    const bool one = answer.missing.size() == 1;
    const std::string verb = one ? "is" : "are";
    const std::string pronoun = one ? "it" : "them";
    logging::note("GPS: " + joined(answer.missing, ", ") + " shown before by this GPS (unit ID " +
                  unit + ") " + verb + " not showing over USB this time");
    answer.message =
        "The GPS's " + joined(answer.missing, " and ") + " " + verb +
        " not showing over USB this time, so the routes and maps on " + pronoun +
        " are not listed here, although the GPS may still use them. Switch the GPS off and "
        "on, then plug it in again. If you took " +
        pronoun + " out, ignore this.";
    return answer;
}

}  // namespace pathwright::core::storages
