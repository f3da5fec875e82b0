// SPDX-License-Identifier: GPL-3.0-or-later
// --update-check and --install-update of the built program run as an app folder against a
// loopback server: what they print, what the app folder holds afterwards, and the Trash.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "program_run.h"
#include "testkit/peers.h"
#include "testkit/temp_folder.h"
#include "testkit/update_server.h"

namespace pathwright::clitest {
namespace {
namespace fs = std::filesystem;
using testkit::readFile;
using testkit::writeFile;

// Every name, mode, byte and link target under a folder.
std::map<std::string, std::string> tree(const fs::path& root) {
    std::map<std::string, std::string> out;
    for (const auto& item : fs::recursive_directory_iterator(root)) {
        const auto relative = item.path().string().substr(root.string().size());
        // Looks at the link itself rather than its target, so a link replaced by a copy of its
        // target counts as a change.
        const auto status = fs::symlink_status(item.path());
        // The mode is written as a decimal number, so 0755 appears as 493. A folder's entry is its
        // mode alone.
        std::string what = std::to_string(static_cast<int>(status.permissions()));
        if (fs::is_symlink(status))
            what += " -> " + fs::read_symlink(item.path()).string();
        else if (fs::is_regular_file(status))
            what += " " + readFile(item.path());
        out[relative] = what;
    }
    return out;
}

// Serves both to write Info.json and to compare it afterwards, so the texts match byte for byte
// when the version does.
std::string info(const std::string& version) {
    return R"({"identifier": "com.pathwright.mac", "version": ")" + version +
           R"(", "build": "1", "builtAt": "2026-12-01T10:00:00Z", "architecture": "x86_64"})";
}

// The built program with its libraries, laid out as in an app folder: the program finds them
// in the lib/ beside its bin/ (the update commands run in the window's library, over the
// network's).
void copyProgram(const fs::path& top) {
    fs::create_directories(top / "bin");
    fs::create_directories(top / "lib");
    fs::copy_file(PW_PROGRAM, top / "bin" / "pathwright");
    for (const fs::path library :
         {PW_LIBRARY, PW_WINDOW_LIBRARY, PW_NET_LIBRARY, PW_COMMANDS_LIBRARY})
        fs::copy_file(library, top / "lib" / library.filename());
}

// The version goes into Info.json only. The program copied is the same for every version, so an
// app made as 9.9 still reports the version it was built with.
void makeApp(const fs::path& app, const std::string& version) {
    copyProgram(app);
    writeFile(app / "Info.json", info(version));
}

// Each test gets an app folder under root_ and a site folder served on the loopback address.
// offer() writes the version file, publish() the archive and its signature, and run() starts the
// installed copy with environment_. Offering and publishing are separate, so a test can announce
// one version and pack another, or leave the signature out.
class UpdateCommandTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!testkit::onPath("minisign") || !testkit::onPath("bsdtar"))
            GTEST_SKIP() << "minisign and bsdtar are needed";
        ASSERT_GT(server_.port(), 0);
        // With -W the secret key has no password, so publish() can sign without a prompt.
        const auto made = testkit::runPeer(
            "minisign",
            {"-G", "-W", "-p", (root_ / "k.pub").string(), "-s", (root_ / "k.sec").string()});
        ASSERT_TRUE(made.ok()) << made.output();
        // The public key file holds a comment line and then the key. The first cut drops the
        // comment line, the second ends the key at its newline.
        std::string key = readFile(root_ / "k.pub");
        key = key.substr(key.find('\n') + 1);
        key = key.substr(0, key.find('\n'));
        // The program reads this settings file through XDG_CONFIG_HOME, which gives it the public
        // half of the key that publish() signs with.
        writeFile(root_ / "config" / "pathwright" / "com.pathwright.mac.json",
                  R"({"updatePublicKey": ")" + key + "\"}");
        makeApp(running_, "0.1.0");
        environment_ = {{"HOME", (root_ / "home").string()},
                        {"PATH", "/usr/bin:/bin"},
                        {"XDG_CONFIG_HOME", (root_ / "config").string()},
                        {"XDG_DATA_HOME", (root_ / "data").string()},
                        {"XDG_STATE_HOME", (root_ / "state").string()},
                        {"XDG_CACHE_HOME", (root_ / "cache").string()},
                        {"PATHWRIGHT_VERSION_URL", server_.url("/version.json")}};
        fs::create_directories(root_ / "home");
    }

    void offer(const std::string& version) {
        writeFile(site_ / "version.json", R"({"linux": {"version": ")" + version +
                                              R"(", "url": ")" + server_.url("/u.zip") + "\"}}");
    }
    void publish(const std::string& version, bool signs = true) {
        // The app is built beside the site, not in it, and packed with -C so that the archive's
        // entries start at Pathwright.app.
        makeApp(root_ / "new" / "Pathwright.app", version);
        const auto zipped =
            testkit::runPeer("bsdtar", {"-a", "-cf", (site_ / "u.zip").string(), "-C",
                                        (root_ / "new").string(), "Pathwright.app"});
        ASSERT_TRUE(zipped.ok()) << zipped.output();
        if (!signs) return;
        // Writes u.zip.minisig next to the archive. Skipping this step does not remove a signature
        // left by an earlier call.
        const auto signed_ = testkit::runPeer(
            "minisign", {"-S", "-s", (root_ / "k.sec").string(), "-m", (site_ / "u.zip").string()});
        ASSERT_TRUE(signed_.ok()) << signed_.output();
    }
    RunResult run(const std::string& command) {
        return runProgram(running_ / "bin" / "pathwright", {command}, environment_, root_.path(),
                          std::chrono::seconds(60));
    }
    // A cache folder that was never made counts as empty, so tests can ask whether or not a
    // download has begun.
    std::vector<std::string> scratchLeft() const {
        return fs::exists(root_ / "cache" / "pathwright")
                   ? testkit::namesIn(root_ / "cache" / "pathwright")
                   : std::vector<std::string>{};
    }

    testkit::TempFolder root_{"pw-update-cli"};
    testkit::TempFolder site_{"pw-update-cli-site"};
    // Declared after site_ because it is built from that folder's path; members are destroyed in
    // reverse, so the server goes before the folder it serves.
    testkit::UpdateServer server_{site_.path()};
    fs::path running_ = root_ / "opt" / "Pathwright.app";
    Environment environment_;
};

// The window started from the build tree (no app folder, as the package's copy is) asks the
// version file nothing until the user turns the check on; an app folder asks at start.
TEST_F(UpdateCommandTest, AtStartOnlyAnAppFolderOrTheSettingAsksTheSite) {
    struct Case {
        std::string name;
        fs::path program;
        std::string settings;  // besides the key
        bool asks;
    };
    const std::vector<Case> cases{
        {"the build tree", PW_PROGRAM, "", false},
        {"the build tree with the check on", PW_PROGRAM, R"(, "checkForUpdates": true)", true},
        {"an app folder", running_ / "bin" / "pathwright", R"(, "moveToApplicationsDontAsk": true)",
         true},
    };
    // Read once before the loop, so each case starts from the original settings and not from those
    // of the case before.
    const std::string key = readFile(root_ / "config" / "pathwright" / "com.pathwright.mac.json");
    // Older than the 0.1.0 that the app folder reports, so the version file gets asked without
    // there being an update to offer.
    offer("0.0.1");
    Environment environment = environment_;
    environment["QT_QPA_PLATFORM"] = "offscreen";
    environment["XDG_RUNTIME_DIR"] = (root_ / "run").string();
    fs::create_directories(root_ / "run");
    fs::permissions(root_ / "run", fs::perms::owner_all);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Cuts the closing brace, adds the case's members and closes the object again, which is
        // why those settings begin with a comma.
        writeFile(root_ / "config" / "pathwright" / "com.pathwright.mac.json",
                  key.substr(0, key.rfind('}')) + c.settings + "}");
        // Clears the server's record, or requests from the previous case would count for this one.
        fs::remove(site_ / ".requests");
        // The window runs until it is ended; a check at start comes well within the limit.
        const auto ran =
            runProgram(c.program, {}, environment, root_.path(), std::chrono::seconds(4));
        const auto asked = server_.requests();
        EXPECT_EQ(!asked.empty(), c.asks) << ran.err;
        // Whatever was asked must be the version file; a check at start may not fetch the archive.
        for (const auto& path : asked) EXPECT_EQ(path, "/version.json");
    }
}

// An install killed during its download leaves its folder; the next download sweeps it, since
// no living process holds it any more.
TEST_F(UpdateCommandTest, AKilledDownloadsFolderIsSweptByTheNextOne) {
    // The body is far too large to finish within the run's 3 seconds, so the limit strikes in the
    // middle of the download.
    writeFile(site_ / "version.json", R"({"linux": {"version": "9.9", "url": ")" +
                                          server_.url("/trickle?bytes=100000000&every=100") +
                                          "\"}}");
    const auto killed = runProgram(running_ / "bin" / "pathwright", {"--install-update"},
                                   environment_, root_.path(), std::chrono::seconds(3));
    // 128 plus signal 9, SIGKILL, which a process cannot catch, so it had no chance to remove its
    // folder.
    EXPECT_EQ(killed.status, 128 + 9) << killed.out << killed.err;
    const auto left = scratchLeft();
    ASSERT_EQ(left.size(), 1u);
    // rfind with position 0 can match only at the start, which makes this a prefix test.
    EXPECT_EQ(left[0].rfind("Pathwright-update-", 0), 0u);

    // The second download fails at once with a 404. An empty scratch folder afterwards therefore
    // shows both that the old folder was swept and that the failed attempt left none of its own.
    writeFile(site_ / "version.json",
              R"({"linux": {"version": "9.9", "url": ")" + server_.url("/status/404") + "\"}}");
    const auto again = run("--install-update");
    EXPECT_EQ(again.status, 1);
    EXPECT_TRUE(scratchLeft().empty());
    EXPECT_NE(readFile(root_ / "state" / "Pathwright" / "Pathwright.log")
                  .find("update: removed the download an earlier update left at " +
                        (root_ / "cache" / "pathwright" / left[0]).string()),
              std::string::npos);
}

TEST_F(UpdateCommandTest, UpdateCheckSaysWhatTheWindowWouldOffer) {
    offer("9.9");
    auto checked = run("--update-check");
    EXPECT_EQ(checked.status, 0) << checked.err;
    EXPECT_EQ(lines(checked.out),
              (std::vector<std::string>{"newest Linux version on 127.0.0.1: 9.9 (this is 0.1.0)",
                                        "the window would offer 9.9"}));
    // The environment is handed over at each run, so this changes only the check that follows.
    environment_["PATHWRIGHT_VERSION_URL"] = server_.url("/status/500");
    checked = run("--update-check");
    EXPECT_EQ(lines(checked.out),
              (std::vector<std::string>{"could not check for a newer version: " +
                                            server_.url("/status/500") + " answered HTTP 500",
                                        "the window would offer nothing"}));
}

TEST_F(UpdateCommandTest, InstallUpdateSwapsInTheNewCopyAndTrashesTheOld) {
    offer("9.9");
    publish("9.9");
    const auto installed = run("--install-update");
    ASSERT_EQ(installed.status, 0) << installed.out << installed.err;
    EXPECT_EQ(lines(installed.out),
              (std::vector<std::string>{"DOWNLOADING…", "CHECKING…",
                                        "version 9.9 is in " + running_.string()}));
    EXPECT_EQ(readFile(running_ / "Info.json"), info("9.9"));
    // Starting the swapped-in copy shows that its libraries arrived with it and are found beside
    // it.
    const auto help =
        runProgram(running_ / "bin" / "pathwright", {"--help"}, environment_, root_.path());
    EXPECT_EQ(help.status, 0);
    // The exact list also rules out a renamed old copy or a half-unpacked new one left beside the
    // app.
    EXPECT_EQ(testkit::namesIn(root_ / "opt"), std::vector<std::string>{"Pathwright.app"});
    EXPECT_TRUE(scratchLeft().empty());
    if (testkit::onPath("trash-list")) {
        // Uses the test's own environment, so the Trash listed is the one under its data folder
        // and not that of the person running the tests.
        const auto listed = runProgram("/usr/bin/trash-list", {}, environment_, root_.path());
        // Under the name a person knows it by: the program's and its old version.
        EXPECT_NE(listed.out.find((root_ / "opt").string() + "/Pathwright 0.1.0.app"),
                  std::string::npos)
            << listed.out << listed.err;
    }
    // The copy the test made still says it is 0.1.0, so only an older offer is nothing newer.
    offer("0.0.9");
    const auto again = run("--install-update");
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(lines(again.out), std::vector<std::string>{"nothing newer to install"});
}

TEST_F(UpdateCommandTest, AFailedInstallLeavesTheRunningFolderAsItWas) {
    struct Case {
        std::string name;
        std::function<void()> make;
        std::string error;
    };
    const std::vector<Case> cases{
        {"no signature", [&] { publish("9.9", false); },
         "error: the download is not a Pathwright signed by its maker (it has no signature (HTTP "
         "404))\n"},
        {"the same version inside", [&] { publish("0.1.0"); },
         "error: the download is version 0.1.0, not newer than this one\n"},
    };
    // Taken once for both cases, so a change made by the first would also show in the second.
    const auto before = tree(running_);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // copy_file throws when its target exists, so the previous case's app has to go before
        // publish() builds another. Removing the signature keeps the unsigned case independent of
        // the order of the cases.
        fs::remove_all(root_ / "new");
        fs::remove(site_ / "u.zip.minisig");
        offer("9.9");
        c.make();
        const auto failed = run("--install-update");
        EXPECT_EQ(failed.status, 1);
        EXPECT_EQ(failed.err, c.error);
        EXPECT_EQ(tree(running_), before);
        EXPECT_EQ(testkit::namesIn(root_ / "opt"), std::vector<std::string>{"Pathwright.app"});
        EXPECT_TRUE(scratchLeft().empty());
    }
}

TEST_F(UpdateCommandTest, ACopyOutsideAnAppFolderDoesNotReplaceItself) {
    offer("9.9");
    // Has the same bin and lib layout as an app folder but no Info.json. No archive is published
    // either, so the exact message shows that the refusal comes from where the program runs and
    // not from a failed download.
    copyProgram(root_ / "plain");
    const auto refused = runProgram(root_ / "plain" / "bin" / "pathwright", {"--install-update"},
                                    environment_, root_.path());
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "error: this copy cannot replace itself: not run as an app\n");
}

}  // namespace
}  // namespace pathwright::clitest
