// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "log/build_info.h"
#include "update/update_check.h"

namespace pathwright::kit {
namespace {

// Download links are prepared for fetching and for the browser, with 1.0 as the running version.
// On the site's own host, in any letter case, and on the local machine, every from item is taken
// out and one is put at the end: ?from=0.9&arch=x86_64 becomes ?arch=x86_64&from=1.0. Another
// host's link is returned unchanged, even with its own from=0.9.
TEST(UpdateDownload, OwnHostsCarryOneFromItemAndOtherLinksStayAsTheyAre) {
    struct Case {
        std::string link;
        std::string url;
    };
    const std::vector<Case> cases{
        {"https://pathwright.app/get/linux?from=0.9&arch=x86_64",
         "https://pathwright.app/get/linux?arch=x86_64&from=1.0"},
        {"https://PATHWRIGHT.app/get?from=a&from=b", "https://pathwright.app/get?from=1.0"},
        {"http://127.0.0.1:8080/u.zip", "http://127.0.0.1:8080/u.zip?from=1.0"},
        {"https://mirror.example/u.zip?from=0.9", "https://mirror.example/u.zip?from=0.9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        EXPECT_EQ(UpdateDownload::url(c.link, "1.0"), c.url);
    }
}

TEST(UpdateDownload, TheBrowserGetsOnlyWebLinksElseTheSite) {
    struct Case {
        std::optional<std::string> link;
        std::string target;
    };
    // Plain http is accepted for the local machine only; a link with another scheme than the
    // web's, or no link, gives the website. An accepted local link still gets its from item.
    const std::vector<Case> cases{
        {std::nullopt, BuildInfo::website()},
        {"file:///usr/bin/xterm", BuildInfo::website()},
        {"http://mirror.example/u.zip", BuildInfo::website()},
        {"javascript:alert(1)", BuildInfo::website()},
        {"https://mirror.example/u.zip", "https://mirror.example/u.zip"},
        {"http://localhost:9/u.zip", "http://localhost:9/u.zip?from=1.0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link.value_or("none"));
        EXPECT_EQ(UpdateDownload::forBrowser(c.link, "1.0"), c.target);
    }
}

}  // namespace
}  // namespace pathwright::kit
