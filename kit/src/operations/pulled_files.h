#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace pathwright::app {

/// The name for a message: bytes that are no UTF-8 repaired, control characters written as
/// \0, \n, \xHH (and U+0080 to U+009F as \u0080 ...).
std::string shownName(std::string_view name);

/// Gives the files pulled into one folder their names there. A name already given in this run
/// (in any letter case, as a card's file system would see it) gets the storage's name in
/// brackets, so a second storage's file never overwrites the first's.
class PullNames {
  public:
    /// Nothing for a name that is not one plain path component (DeviceRules::isPlainName) or
    /// is longer than a file name may be, so a pulled file can never land outside the folder.
    /// Names made longer here are cut to fit. A watch's courses come as GPX, so with
    /// gpxContent a name without ".gpx" gets it in place of its own extension.
    std::optional<std::string> next(const std::string& unitName, const std::string& storageName,
                                    bool gpxContent = true);

  private:
    bool take(const std::string& name);
    std::set<std::string> taken_;
};

}  // namespace pathwright::app
