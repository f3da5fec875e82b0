// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QUrlQuery>
#include <atomic>
#include <string>
#include <vector>

#include "../../platform/fake_desktop.h"
#include "../app_harness.h"
#include "log/build_info.h"
#include "state/update/update_steps.h"
#include "state/update/updates.h"
#include "support/settings.h"
#include "testkit/peers.h"
#include "testkit/temp_folder.h"
#include "testkit/update_server.h"
#include "update/updater.h"

namespace pathwright::app {
namespace {
namespace fs = std::filesystem;
using test::AppHarness;
using testkit::writeFile;

// Compared in full wherever an update is handed to the browser, even when the browser did not
// open.
const std::string browserNotice =
    "The new version is downloading in your browser. Quit Pathwright before you open it, so the "
    "old and the new are not open together.";

// Serves both as the content of Info.json and as the value expected after a swap. Only the version
// varies, so comparing the whole text tells which copy is in place. The architecture is the
// updater's own, so the result fits the machine the test runs on.
std::string appInfo(const std::string& version) {
    return R"({"identifier": "com.pathwright.mac", "version": ")" + version +
           R"(", "build": "7", "builtAt": "2026-12-01T10:00:00Z", "architecture": ")" +
           kit::Updater::architecture() + "\"}";
}

// The smallest app folder these tests need: the description and a program that exits at once. The
// program is made executable for its owner, as a written file need not be.
void makeApp(const fs::path& app, const std::string& version) {
    writeFile(app / "Info.json", appInfo(version));
    writeFile(app / "bin" / "pathwright", "#!/bin/sh\nexit 0\n");
    fs::permissions(app / "bin" / "pathwright", fs::perms::owner_all);
}

// The update steps of the system with the outside parts a test changes: the running app, the
// reason it cannot replace itself, and the reopening and the quit, which only count.
class UpdateWorld {
  public:
    // Starts from the system's steps, so the check, the fetch and the swap stay real until a test
    // replaces them. The lambdas read the members at each call, so a test can change the reason or
    // the running app between two actions.
    UpdateWorld() {
        steps_ = UpdateSteps::system();
        steps_.cannotReplaceReason = [this] { return reason; };
        steps_.runningApp = [this] { return std::optional<fs::path>(running); };
        steps_.reopen = [this](const fs::path& app) -> base::Result<void, std::string> {
            reopened.push_back(app);
            return {};
        };
        steps_.quit = [this] { ++quits; };
        UpdateSteps::use(&steps_);
    }
    // The steps in use are held by pointer and live in this object, so they must be taken out of
    // use before it goes.
    ~UpdateWorld() { UpdateSteps::use(nullptr); }
    // A copy's lambdas would still point to the first object, and its destructor would take the
    // first one's steps out of use.
    UpdateWorld(const UpdateWorld&) = delete;
    UpdateWorld& operator=(const UpdateWorld&) = delete;

    // Gives the very object that is in use, so a step set through it counts from the next call on.
    UpdateSteps& steps() { return steps_; }

    // Empty means that this copy can replace itself.
    std::optional<std::string> reason;
    fs::path running;
    std::vector<fs::path> reopened;
    int quits = 0;

  private:
    UpdateSteps steps_;
};

class UpdateActions : public ::testing::Test {
  protected:
    // A port of 0 means the server is not listening, and every test here would then fail for the
    // wrong reason.
    void SetUp() override {
        ASSERT_GT(server_.port(), 0);
        world_.running = place_ / "Pathwright.app";
        makeApp(world_.running, "1.0");
    }
    // With false the model does not begin the update check by itself, so each test decides when
    // one runs. The tests of the start pass true.
    AppModel& model() { return harness_.model(false); }
    // Writes the release straight into the state, so a test can install without running a check
    // first.
    void offer(const std::string& version, std::optional<std::string> url) {
        model().updates().edit([&](UpdateState& s) { s.newerRelease = Release{version, {}, url}; });
    }
    std::vector<std::string> log() { return harness_.takeLog(); }
    static bool has(const std::vector<std::string>& lines, const std::string& line) {
        return AppHarness::count(lines, line) > 0;
    }

    // The order of the members matters. They are destroyed from the last to the first, so the
    // server stops before its folder goes, and the replaced steps are out of use before the
    // harness ends.
    AppHarness harness_;
    test::FakeDesktop desktop_;
    UpdateWorld world_;
    testkit::TempFolder site_{"pw-update-site"};
    testkit::TempFolder place_{"pw-update-place"};
    testkit::UpdateServer server_{site_.path()};
    testkit::Environment environment_;
};

TEST_F(UpdateActions, EachCheckOffersANewerVersionNotPutOffAndLogsOnlyAChangedLine) {
    environment_.put("PATHWRIGHT_VERSION_URL", server_.url("/v.json"));
    const std::string running = kit::BuildInfo::version();
    const auto found = [&](const std::string& v) {
        return "update: newest Linux version on 127.0.0.1: " + v + " (this is " + running + ")";
    };
    // The whole address is part of the line, so it is built from the server's port, which is known
    // only at run time.
    const std::string failed =
        "update: could not check for a newer version: " + server_.url("/v.json") +
        " answered HTTP 404";
    struct Step {
        std::string name;
        std::optional<std::string> file;  // the version file's body; none: no file (404)
        bool later;                       // LATER before the check
        std::optional<std::string> offered;
        std::optional<std::string> logged;  // none: nothing logged
    };
    // The steps share one model and run in this order, each starting from what the one before
    // left. "99.1" is logged once, is silent when repeated, stays hidden after LATER, and only
    // "99.2" brings an offer back. Moving a step changes what the later ones should expect.
    const std::vector<Step> steps{
        {"a newer version", R"({"linux": {"version": "99.1"}})", false, "99.1", found("99.1")},
        {"the same answer an hour later", R"({"linux": {"version": "99.1"}})", false, "99.1",
         std::nullopt},
        {"after LATER the same version", R"({"linux": {"version": "99.1"}})", true, std::nullopt,
         std::nullopt},
        {"a failure keeps what is offered", std::nullopt, false, std::nullopt, failed},
        {"after LATER a newer one still", R"({"linux": {"version": "99.2"}})", false, "99.2",
         found("99.2")},
        {"a failure keeps the offer", std::nullopt, false, "99.2", failed},
        {"the running version itself", R"({"linux": {"version": ")" + running + R"(.0"}})", false,
         std::nullopt, found(running + ".0")},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        // Removed each time, so a step without a body really gets a 404 and not the file of the
        // step before.
        fs::remove(site_ / "v.json");
        if (step.file) writeFile(site_ / "v.json", *step.file);
        if (step.later) model().updates().postponeUpdate();
        std::optional<std::string> line;
        // The callback gets the line of each check, logged or not. That is how a silent step can
        // still be seen to have run.
        model().updates().checkForUpdate([&](const std::string& made) { line = made; });
        harness_.settle();
        ASSERT_TRUE(line);
        EXPECT_EQ(model().updates().state().lastUpdateLine, *line);
        const auto& offer = model().updates().state().newerRelease;
        // Compares the version alone; an offer that is missing has to match a step that expects
        // none.
        EXPECT_EQ(offer ? std::optional(offer->version) : std::nullopt, step.offered);
        const auto lines = log();
        // A step that logs nothing looks for a line with the version "none", which no answer here
        // contains, and expects to count 0. The loop below then makes sure no other update line
        // was logged.
        EXPECT_EQ(AppHarness::count(lines, step.logged.value_or(found("none"))),
                  step.logged ? 1 : 0);
        if (!step.logged) {
            // Searching backwards from position 0 can match only at the start, so this asks
            // whether the line begins with "update: ".
            for (const auto& l : lines) EXPECT_EQ(l.rfind("update: ", 0), std::string::npos) << l;
        }
    }
}

TEST_F(UpdateActions, TheNextCheckIsAnHourAfterTheLastEnded) {
    // Atomic, so the count holds whichever thread runs the check.
    std::atomic<int> checks = 0;
    world_.steps().check = [&] {
        ++checks;
        return kit::UpdateCheck{"newest Linux version on the site: 1.0 (this is 1.0)", {}, false};
    };
    model().updates().checkForUpdateEveryHour();
    model().updates().checkForUpdateEveryHour();  // while the first waits: not doubled
    harness_.settle();
    // Two calls above and one check: the second call did not start a chain of its own.
    EXPECT_EQ(checks, 1);
    // 59 minutes are too few, and the one minute after them completes the hour. The last step
    // shows that each check arranges the next.
    harness_.advance(std::chrono::minutes(59));
    EXPECT_EQ(checks, 1);
    harness_.advance(std::chrono::minutes(1));
    EXPECT_EQ(checks, 2);
    harness_.advance(std::chrono::hours(1));
    EXPECT_EQ(checks, 3);
}

TEST_F(UpdateActions, WithoutAnUpdateInPlaceTheBrowserGetsASafeLink) {
    const std::string version = kit::BuildInfo::version();
    // A link to the update server's own host, with an old "from" value and another parameter. The
    // browser gets it with the running version as "from" and "x=1" kept, while another host's link
    // goes out unchanged.
    const std::string own = server_.url("/u.zip?from=0.1&x=1");
    struct Case {
        std::string name;
        std::optional<Release> release;
        std::optional<std::string> reason;
        std::string opened;
        std::string logged;
    };
    // The first three cases have no usable link: no release, a release without one, and an address
    // whose bracket is never closed. They end at the web site even without a reason against
    // replacing, and so does the file link, whose scheme is not for the browser.
    const std::vector<Case> cases{
        {"nothing offered", std::nullopt, std::nullopt, kit::BuildInfo::website(),
         "update: opening " + kit::BuildInfo::website() + " for version ?"},
        {"a release without a link", Release{"9.9", {}, {}}, std::nullopt,
         kit::BuildInfo::website(),
         "update: opening " + kit::BuildInfo::website() + " for version 9.9"},
        {"a link that is no address", Release{"9.9", {}, "http://[::1"}, std::nullopt,
         kit::BuildInfo::website(),
         "update: opening " + kit::BuildInfo::website() + " for version 9.9"},
        {"a copy that cannot replace itself", Release{"9.9", {}, own},
         "installed by the package manager", server_.url("/u.zip?x=1&from=" + version),
         "update: not updating in place: this copy is installed by the package manager"},
        {"another host's link as it is", Release{"9.9", {}, "https://example.org/p?from=1"},
         "installed by the package manager", "https://example.org/p?from=1",
         "update: opening https://example.org/p?from=1 for version 9.9"},
        {"a file link never", Release{"9.9", {}, "file:///bin/sh"}, "not run as an app",
         kit::BuildInfo::website(), "update: opening file:///bin/sh for version 9.9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        desktop_.opened.clear();
        model().updates().edit([&](UpdateState& s) { s.newerRelease = c.release; });
        world_.reason = c.reason;
        // False in all the cases, either for the reason given or because there is no link to fetch
        // from.
        EXPECT_FALSE(model().updates().updatesInPlace());
        model().updates().installUpdate();
        harness_.settle();
        ASSERT_EQ(desktop_.opened.size(), 1u);
        // Fully encoded, so the comparison is with the exact text of the address and not a
        // prettier form for display.
        EXPECT_EQ(desktop_.opened[0].toString(QUrl::FullyEncoded).toStdString(), c.opened);
        EXPECT_TRUE(has(log(), c.logged));
        ASSERT_TRUE(model().notice());
        EXPECT_EQ(model().notice()->text, browserNotice);
        EXPECT_FALSE(model().notice()->isError);
        EXPECT_FALSE(model().updates().state().updating);
    }
    // The desktop now refuses to open the address. The refusal goes to the log, while the user
    // sees the same notice. The release is still the one with the file link, so the address is
    // again the web site.
    desktop_.answer = false;
    model().updates().downloadUpdate();
    EXPECT_TRUE(has(log(), "update: the browser did not open " + kit::BuildInfo::website()));
    EXPECT_EQ(model().notice()->text, browserNotice);
}

TEST_F(UpdateActions, BusyWithTheGPSItOnlySaysSo) {
    int fetches = 0;
    // Counts the calls and then fails, so a fetch that slipped through would show in the count
    // without touching the network.
    world_.steps().fetch =
        [&](const std::string&,
            const UpdateSteps::Progress&) -> base::Result<kit::FetchedUpdate, kit::UpdateFailure> {
        ++fetches;
        return kit::UpdateFailure{kit::UpdateFailure::Kind::download, "not here"};
    };
    offer("9.9", server_.url("/u.zip"));
    // Shows that an update in place is possible here, so the refusal below comes from the GPS
    // action alone.
    EXPECT_TRUE(model().updates().updatesInPlace());
    model().setWorking("Sending");
    model().updates().installUpdate();
    harness_.settle();
    EXPECT_EQ(fetches, 0);
    // The working word of the running action appears in the brackets, so the user knows what to
    // wait for.
    EXPECT_EQ(model().notice()->text, "Busy with the GPS (Sending). Update when that is done.");
    EXPECT_FALSE(model().notice()->isError);
    EXPECT_TRUE(desktop_.opened.empty());
    EXPECT_FALSE(model().updates().state().updating);
}

TEST_F(UpdateActions, EveryFailureInPlaceEndsInTheBrowser) {
    const fs::path scratch = place_ / "scratch";
    const std::string stranded = (place_ / "Pathwright before the update 1234abcd.app").string();
    struct Case {
        std::string name;
        // The first two cases have no swap function. Their fetch fails, so the swap step is never
        // reached and the empty function is never called.
        std::function<base::Result<kit::FetchedUpdate, kit::UpdateFailure>()> fetch;
        std::function<base::Result<void, kit::SwapFailure>()> swap;
        std::string logged;
    };
    const std::vector<Case> cases{
        {"a download refused",
         [] {
             return kit::UpdateFailure{kit::UpdateFailure::Kind::notOurs, "another key signed it"};
         },
         nullptr,
         "update: could not update in place: the download is not a Pathwright signed by its "
         "maker (another key signed it)"},
        {"a fetch that throws",
         []() -> base::Result<kit::FetchedUpdate, kit::UpdateFailure> {
             // A fault that is thrown ends like a failure that is returned: logged with its text,
             // then on to the browser.
             throw std::runtime_error("no room");
         },
         nullptr, "update: could not update in place: update download stopped on a fault: no room"},
        {"a swap refused",
         [&] {
             // The second value is the download's folder. Once the fetch has succeeded, removing
             // it is up to the update, even when the swap fails.
             return kit::FetchedUpdate{scratch / "new.app", scratch, nullptr};
         },
         [] {
             return kit::SwapFailure{"could not copy the new version", std::nullopt};
         },
         "update: could not update in place: could not copy the new version"},
        {"a swap that strands the old copy",
         [&] {
             return kit::FetchedUpdate{scratch / "new.app", scratch, nullptr};
         },
         [&] {
             // Neither move worked, so the old app lies under another name. The path has to reach
             // the log, or the user could not find the copy to rename.
             return kit::SwapFailure{"both moves failed", stranded};
         },
         "update: could not update in place: neither version could be put in place; the old "
         "one is at " +
             stranded + ": rename it Pathwright.app to use it"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew for each case, because the update removes it in those that get as far as the
        // swap.
        fs::create_directories(scratch);
        desktop_.opened.clear();
        world_.steps().fetch = [&](const std::string&, const UpdateSteps::Progress& progress) {
            progress("CHECKING…");
            return c.fetch();
        };
        world_.steps().swap = [&](const fs::path&, const fs::path&) { return c.swap(); };
        offer("9.9", server_.url("/u.zip"));
        model().updates().installUpdate();
        // The word is set before the call returns, so the button shows progress at once. The
        // fetch's own "CHECKING…" comes later, during the settling.
        EXPECT_EQ(model().updates().state().updating, "DOWNLOADING…");
        model().updates().installUpdate();  // a second press while it runs does nothing
        harness_.settle();
        EXPECT_TRUE(has(log(), c.logged));
        EXPECT_FALSE(model().updates().state().updating);
        // One address although the button was pressed twice: a second run would have ended in the
        // browser as well.
        ASSERT_EQ(desktop_.opened.size(), 1u);
        EXPECT_EQ(model().notice()->text, browserNotice);
        // Checked only where the fetch handed the folder over. The failing fetches here never do,
        // so the folder made above is still there.
        if (c.swap) {
            EXPECT_FALSE(fs::exists(scratch)) << "the download's folder stays";
        }
        // The running app must stay open after a failure, since no new one is there to take its
        // place.
        EXPECT_EQ(world_.quits, 0);
        EXPECT_TRUE(world_.reopened.empty());
    }
}

TEST_F(UpdateActions, ASignedDownloadSwapsInAfterTheGPSActionAndReopens) {
    if (!testkit::onPath("minisign") || !testkit::onPath("bsdtar"))
        GTEST_SKIP() << "minisign and bsdtar are needed";
    testkit::TempFolder keys{"pw-update-keys"}, build{"pw-update-build"};
    // The option -W makes a key without a password, so neither this call nor the signing waits for
    // input.
    const auto made = testkit::runPeer(
        "minisign", {"-G", "-W", "-p", (keys / "k.pub").string(), "-s", (keys / "k.sec").string()});
    ASSERT_TRUE(made.ok()) << made.output();
    // The updater checks downloads against this key for the length of the test. The setting is
    // shared, so it is removed again before the results are compared.
    ASSERT_TRUE(kit::Settings::shared().set("updatePublicKey", testkit::readFile(keys / "k.pub")));
    makeApp(build / "Pathwright.app", "99.1");
    // The option -a picks the zip format from the file's ending. With -C the archive starts at
    // Pathwright.app and not at the path of the temporary folder.
    ASSERT_TRUE(testkit::runPeer("bsdtar", {"-a", "-cf", (site_ / "u.zip").string(), "-C",
                                            build.path().string(), "Pathwright.app"})
                    .ok());
    // Writes the signature to u.zip.minisig beside the archive, where the server offers it too. It
    // has to come after the archive is complete, since any later change would break it.
    ASSERT_TRUE(testkit::runPeer("minisign", {"-S", "-s", (keys / "k.sec").string(), "-m",
                                              (site_ / "u.zip").string(), "-t", "Pathwright"})
                    .ok());

    std::vector<std::string> words;
    // Notes each new progress word. The signal may come again with the word unchanged, so repeats
    // in a row are dropped and the list shows the steps in order.
    QObject::connect(&model(), &AppModel::updateChanged, [&] {
        const auto& updating = model().updates().state().updating;
        if (updating && (words.empty() || words.back() != *updating)) words.push_back(*updating);
    });
    std::vector<std::string> urls;
    // Copied before the step is replaced. The wrapper calls this copy for the real download;
    // calling the step itself would call the wrapper again without end.
    const auto fetch = world_.steps().fetch;
    world_.steps().fetch = [&](const std::string& url, const UpdateSteps::Progress& progress) {
        urls.push_back(url);
        return fetch(url, progress);
    };
    offer("99.1", server_.url("/u.zip?from=0.0.1"));
    model().updates().installUpdate();
    // A GPS action that starts during the download holds the swap until it ends.
    model().setWorking("Sending");
    // Settles as far as it can: the download is finished and checked, but the swap waits for the
    // GPS action. The app on disk is therefore still 1.0, and the word stays at "CHECKING…".
    harness_.settle();
    EXPECT_EQ(testkit::readFile(world_.running / "Info.json"), appInfo("1.0"));
    EXPECT_EQ(model().updates().state().updating, "CHECKING…");
    // Ending the action is all it takes to let the swap go on; the update is not pressed again.
    model().setWorking(std::nullopt);
    harness_.settle();
    (void)kit::Settings::shared().remove("updatePublicKey");

    EXPECT_EQ(testkit::readFile(world_.running / "Info.json"), appInfo("99.1"));
    EXPECT_EQ(words, (std::vector<std::string>{"DOWNLOADING…", "CHECKING…", "OPENING…"}));
    // The word stays after success, because the program is about to quit. After a failure it is
    // cleared.
    EXPECT_EQ(model().updates().state().updating, "OPENING…");
    ASSERT_EQ(urls.size(), 1u);
    // Asks for all values of "from", so a link with the old 0.0.1 left beside the new value would
    // fail. The log line below still has the link as it was offered.
    EXPECT_EQ(QUrlQuery(QUrl(QString::fromStdString(urls[0]))).allQueryItemValues("from"),
              QStringList{QString::fromStdString(kit::BuildInfo::version())});
    // The new version is opened from the path of the old one, so the user's shortcuts go on
    // working.
    EXPECT_EQ(world_.reopened, std::vector<fs::path>{world_.running});
    EXPECT_EQ(world_.quits, 1);
    EXPECT_TRUE(desktop_.opened.empty());
    const auto lines = log();
    EXPECT_TRUE(has(lines, "update: updating to 99.1 from " + server_.url("/u.zip?from=0.0.1")));
    EXPECT_TRUE(has(lines, "update: version 99.1 is in " + place_.path().string() +
                               "; this one is in the Trash. Opening the new one"));
    // A backup or a half-copied app left in the folder would show up here by its name.
    for (const auto& name : testkit::namesIn(place_.path()))
        EXPECT_EQ(name, "Pathwright.app") << "left beside the app";
    // The folder for downloads may not exist at all, and may hold other things. Only names with
    // the update's prefix count as left over.
    if (fs::exists(kit::Updater::scratchRoot())) {
        for (const auto& name : testkit::namesIn(kit::Updater::scratchRoot()))
            EXPECT_NE(name.rfind("Pathwright-update-", 0), 0u) << name;
    }
}

// The start of the program's own model: a copy that is no app folder (this test program, as a
// build tree's or the package's) asks the web site nothing unless the user turned the check on.
TEST(UpdateCheckAtStart, OnlyACopyThatCanReplaceItselfOrTheSettingCallsTheSite) {
    struct Case {
        std::string name;
        std::optional<bool> setting;
        bool appFolder;
        bool asks;
    };
    // The four cases show which rule wins: a setting decides whatever the kind of copy, and
    // without one only an app folder asks.
    const std::vector<Case> cases{
        {"a build tree", std::nullopt, false, false},
        {"a build tree with the check turned on", true, false, true},
        {"an app folder", std::nullopt, true, true},
        {"an app folder with the check turned off", false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testkit::TempFolder site{"pw-update-start"};
        writeFile(site / "version.json", R"({"linux": {"version": "0.0.1"}})");
        testkit::UpdateServer server{site.path()};
        ASSERT_GT(server.port(), 0);
        testkit::Environment environment;
        environment.put("PATHWRIGHT_VERSION_URL", server.url("/version.json"));
        // Declared outside the inner block, so the steps outlive the harness that uses them. They
        // are taken out of use only after the harness is gone.
        UpdateSteps steps = UpdateSteps::system();
        // Nothing is created at this path. Naming an app folder is enough to turn the check on.
        if (c.appFolder) steps.runningApp = [&] { return std::optional(site / "Pathwright.app"); };
        UpdateSteps::use(&steps);
        {
            AppHarness harness;
            // What a killed update left goes at every start, checked or not.
            const fs::path left = kit::Updater::scratchRoot() / "Pathwright-update-LEFT";
            writeFile(left / "download.zip", "partly");
            // Set before the model is made, because the model decides at its start whether to ask.
            if (c.setting) harness.settings().set(kit::UpdateCheck::settingKey, *c.setting);
            EXPECT_EQ(harness.model(true).updates().checksForUpdates(), c.asks);
            harness.settle();
            harness.advance(std::chrono::hours(2));
            // The server's own record is used, so a request is noticed whatever the model says
            // about itself.
            const auto asked = server.requests();
            EXPECT_EQ(asked.empty(), !c.asks) << (asked.empty() ? "" : asked.front());
            if (c.asks) {
                // One at the start, one after the first hour and one after the second, which makes
                // 3 in the two hours advanced above.
                EXPECT_EQ(asked.size(), 3u);  // at start, then each hour
            }
            EXPECT_FALSE(fs::exists(left));
        }
        UpdateSteps::use(nullptr);
    }
}

TEST(UpdateCheckAtStart, TurningTheCheckOnAsksAtOnceAndOffStopsTheHourlyCheck) {
    std::atomic<int> checks = 0;
    UpdateSteps steps = UpdateSteps::system();
    // No app folder, as in a build tree, so the check is off until the setting turns it on.
    steps.runningApp = [] { return std::optional<fs::path>(); };
    steps.check = [&] {
        ++checks;
        return kit::UpdateCheck{"newest Linux version on the site: 1.0 (this is 1.0)", {}, false};
    };
    UpdateSteps::use(&steps);
    {
        AppHarness harness;
        AppModel& model = harness.model(false);
        // With the check off this call asks nothing, and the count below stays at 0.
        model.updates().checkForUpdateEveryHour();
        harness.settle();
        EXPECT_EQ(checks, 0);
        model.updates().setChecksForUpdates(true);
        harness.settle();
        EXPECT_EQ(checks, 1);
        // Reads the settings file with a default of false, so a choice that was never written
        // would fail here.
        EXPECT_EQ(harness.settingsFile().value(kit::UpdateCheck::settingKey, false), true);
        model.updates().setChecksForUpdates(false);
        // Three hours would bring three more checks if the waiting one had not been stopped.
        harness.advance(std::chrono::hours(3));
        EXPECT_EQ(checks, 1);
        EXPECT_FALSE(model.updates().checksForUpdates());
    }
    UpdateSteps::use(nullptr);
}

}  // namespace
}  // namespace pathwright::app
