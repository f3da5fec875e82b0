// SPDX-License-Identifier: GPL-3.0-or-later
#include "log/diagnostics.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>

#include "log/build_info.h"
#include "log/last_gps.h"
#include "log_fixture.h"
#include "support/settings.h"

namespace pathwright::kit {
namespace {

using ::testing::ElementsAre;

// Checks the texts that Diagnostics builds about the app, the computer and the last GPS, for the
// header and for the lines logged at launch. This function supplies fixed facts, so the expected
// texts do not depend on the machine running the tests. The fixture hands these facts and a list
// of rival apps to Diagnostics as callbacks and takes them back at the end. The version and build
// date come from the real build, so expected lines are put together from the same calls.
MachineFacts fixtureFacts() {
    MachineFacts f;
    f.system = "Debian GNU/Linux 12 (bookworm)";
    f.kernel = "6.1.0-18-amd64";
    f.architecture = "x86_64";
    f.vendor = "LENOVO";
    f.model = "20XW004GGE";
    f.processor = "Intel(R) Core(TM) i7-1165G7";
    f.locale = "en_GB";
    // One more than the texts show: they stop after the third, so nl-NL must not appear in them.
    f.languages = {"en-GB", "de-DE", "fr-FR", "nl-NL"};
    f.timeZone = "Europe/London";
    f.location = "~/bin/pathwright";
    return f;
}

class DiagnosticsTest : public testing::LogTest {
  protected:
    DiagnosticsTest() {
        // The callback reads the fixture's member each time it is called, so a test can change
        // facts or rivals after this point and the next text follows.
        Diagnostics::useFacts([this] { return facts; });
        Diagnostics::useRivals([this] { return rivals; });
    }
    ~DiagnosticsTest() override {
        // The callbacks point into this fixture and the hooks outlive it, so they must be cleared
        // before the members are gone.
        Diagnostics::useFacts(nullptr);
        Diagnostics::useRivals(nullptr);
    }
    MachineFacts facts = fixtureFacts();
    std::vector<std::string> rivals;
};

TEST_F(DiagnosticsTest, TheHeaderHasSixLines) {
    std::string first = "Pathwright for Linux " + Diagnostics::versionText() + ", built " +
                        Diagnostics::builtText();
    // No GPS has been stored in this test, so the fifth line says "none yet" instead of being left
    // out.
    EXPECT_EQ(Diagnostics::header(),
              first +
                  "\n"
                  "Debian GNU/Linux 12 (bookworm), kernel 6.1.0-18-amd64 \u00b7 LENOVO 20XW004GGE, "
                  "Intel(R) "
                  "Core(TM) i7-1165G7, x86_64\n"
                  "Locale en_GB (languages en-GB, de-DE, fr-FR), time zone Europe/London\n"
                  "App: ~/bin/pathwright\n"
                  "Last GPS seen: none yet\n"
                  "Log file: " +
                  AppLog::file().string());
}

TEST_F(DiagnosticsTest, FactsThatCannotBeReadGetTheirFallbacks) {
    // Starts from empty facts and fills in just what has no fallback tested here. The system
    // becomes "Linux" without a kernel, the vendor and model become "unknown computer", and a
    // missing processor leaves no stray comma.
    facts = MachineFacts{};
    facts.architecture = "aarch64";
    facts.locale = "C";
    facts.languages = {"en-US"};
    facts.timeZone = "UTC";
    EXPECT_EQ(Diagnostics::systemText(), "Linux");
    EXPECT_EQ(Diagnostics::machineText(), "unknown computer, aarch64");
    EXPECT_EQ(Diagnostics::localeText(), "C (languages en-US), time zone UTC");
    // A model without a vendor stands alone, with no space before it and no "unknown computer".
    facts.model = "XPS 13";
    EXPECT_EQ(Diagnostics::machineText(), "XPS 13, aarch64");
}

TEST_F(DiagnosticsTest, TheVersionTextCarriesTheBuild) {
    // The build number may be missing, so the expected text is worked out for either kind of
    // build.
    EXPECT_EQ(Diagnostics::versionText(),
              BuildInfo::buildNumber()
                  ? BuildInfo::version() + " (build " + *BuildInfo::buildNumber() + ")"
                  : BuildInfo::version());
    EXPECT_EQ(Diagnostics::builtText(),
              BuildInfo::builtAt() ? isoSeconds(*BuildInfo::builtAt()) : "not recorded");
}

TEST_F(DiagnosticsTest, LaunchLinesWithoutAndWithALastGPS) {
    // With no GPS stored and no rivals this launch logs four lines, and there is no line about a
    // last GPS.
    Diagnostics::logLaunch();
    rivals = {"Garmin Express", "OpenMTP"};
    LastGPS gps{"Garmin zūmo XT", "006-B3174-00", "7.30", "3371234567",
                SystemTime(std::chrono::seconds(1741944413))};
    // Stored in its saved form under the key that LastGPS::load reads, so the next launch finds
    // it. That launch logs five lines, making nine in all.
    Settings::shared().set("lastGPSSeen", gps.toJson());
    Diagnostics::logLaunch();

    std::string first = "---- Pathwright for Linux " + Diagnostics::versionText() +
                        " starting; built " + Diagnostics::builtText();
    std::string computer =
        "this computer: Debian GNU/Linux 12 (bookworm), kernel 6.1.0-18-amd64; LENOVO 20XW004GGE, "
        "Intel(R) "
        "Core(TM) i7-1165G7, x86_64; locale en_GB (languages en-GB, de-DE, fr-FR), time zone "
        "Europe/London";
    EXPECT_THAT(
        entries(),
        ElementsAre(first, computer, "running from ~/bin/pathwright",
                    "no other GPS or phone app is running", first, computer,
                    "running from ~/bin/pathwright", "last GPS seen: " + gps.text(),
                    "running now that may hold the GPS's USB link: Garmin Express, OpenMTP"));
    // A version without a build number has no "(build ...)" part, so the form can be checked just
    // when there is one.
    if (BuildInfo::buildNumber()) {
        // The updater finds the version that ran before by this form of the first line.
        EXPECT_TRUE(std::regex_search(
            first, std::regex(R"(for Linux ([0-9][0-9.]*) \(build [0-9]+\) starting)")));
    }
}

}  // namespace
}  // namespace pathwright::kit
