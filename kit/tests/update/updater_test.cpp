// SPDX-License-Identifier: GPL-3.0-or-later
#include "update/updater.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <QCoreApplication>
#include <csignal>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "log/build_info.h"
#include "support/settings.h"
#include "testkit/peers.h"
#include "testkit/temp_folder.h"
#include "testkit/update_server.h"
#include "testkit/xdg_home.h"
#include "update/update_check.h"

namespace pathwright::kit {
namespace {
namespace fs = std::filesystem;
using testkit::writeFile;

// The network calls need an application object, as they do in the program.
void needApplication() {
    if (QCoreApplication::instance()) return;
    // QCoreApplication keeps references to argc and argv for its whole life, so they are static.
    static int argc = 1;
    static char name[] = "pathwright-kit-tests";
    static char* argv[] = {name, nullptr};
    new QCoreApplication(argc, argv);
}

// The Info.json of an app that passes the checks by default, if the version is newer than the
// running one; a test changes one argument to have that one refused. The values go in without
// escaping, so they must hold no quote or backslash.
std::string appInfo(const std::string& version,
                    const std::string& identifier = "com.pathwright.mac",
                    const std::string& architecture = Updater::architecture()) {
    return R"({"identifier": ")" + identifier + R"(", "version": ")" + version +
           R"(", "build": "7", "builtAt": "2026-12-01T10:00:00Z", "architecture": ")" +
           architecture + "\"}";
}

// The program is the body of a shell script, so a test decides how the downloaded app behaves when
// it is tried out: exit 0 starts well, exit 3 does not.
void makeApp(const fs::path& app, const std::string& info, const std::string& program = "exit 0") {
    writeFile(app / "Info.json", info);
    writeFile(app / "bin" / "pathwright", "#!/bin/sh\n" + program + "\n");
    fs::permissions(app / "bin" / "pathwright", fs::perms::owner_all);
}

// A download is served from site_ by a local server and made in three steps whose order matters:
// makeApp() in build_, zip() to u.zip, then sign() over the finished archive. Updater::fetch()
// then takes it from the server. Two key pairs are made, and only the public half of ours is
// stored in the settings, so other plays a wrong signer.
class UpdaterTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { needApplication(); }

    void SetUp() override {
        // GTEST_SKIP leaves SetUp at once and the test body is not run, so a machine without these
        // tools skips the tests instead of failing them.
        if (!testkit::onPath("minisign") || !testkit::onPath("bsdtar"))
            GTEST_SKIP() << "minisign and bsdtar are needed";
        for (const char* name : {"ours", "other"}) {
            // -W makes the key without a password, so neither this nor the later signing waits for
            // input.
            const auto made = testkit::runPeer(
                "minisign", {"-G", "-W", "-p", (keys_ / (std::string(name) + ".pub")).string(),
                             "-s", (keys_ / (std::string(name) + ".sec")).string()});
            ASSERT_TRUE(made.ok()) << made.output();
        }
        ASSERT_TRUE(
            Settings::shared().set("updatePublicKey", testkit::readFile(keys_ / "ours.pub")));
        ASSERT_GT(server_.port(), 0);
    }
    // The settings object is shared by the whole process, so the key would otherwise reach later
    // tests.
    void TearDown() override { (void)Settings::shared().remove("updatePublicKey"); }

    // Zips the folder's Pathwright.app (or what `top` names) with bsdtar as the served download.
    void zip(const fs::path& folder, const std::string& top = "Pathwright.app") {
        // -a picks the format from the .zip suffix, and -C makes the entry names relative to the
        // folder, so what top names lies at the top of the archive.
        const auto run = testkit::runPeer(
            "bsdtar", {"-a", "-cf", (site_ / "u.zip").string(), "-C", folder.string(), top});
        ASSERT_TRUE(run.ok()) << run.output();
    }
    // Writes u.zip.minisig beside the archive. The signature covers the bytes as they are now, so
    // a test that changes the archive or the signature does so after this call.
    void sign(const std::string& key = "ours", std::vector<std::string> extra = {}) {
        std::vector<std::string> words{"-S",
                                       "-s",
                                       (keys_ / (key + ".sec")).string(),
                                       "-m",
                                       (site_ / "u.zip").string(),
                                       "-t",
                                       "Pathwright 9.9"};
        words.insert(words.end(), extra.begin(), extra.end());
        const auto run = testkit::runPeer("minisign", words);
        ASSERT_TRUE(run.ok()) << run.output();
    }
    // The earlier app is removed first, so no file from another case gets into the archive.
    // Signing is left to the caller.
    void goodApp(const std::string& version = "9.9") {
        fs::remove_all(build_.path() / "Pathwright.app");
        makeApp(build_ / "Pathwright.app", appInfo(version));
        zip(build_.path());
    }

    std::vector<std::string> scratchLeft() const {
        std::vector<std::string> left;
        if (fs::exists(Updater::scratchRoot()))
            for (const auto& name : testkit::namesIn(Updater::scratchRoot()))
                if (name.rfind("Pathwright-update-", 0) == 0) left.push_back(name);
        return left;
    }

    testkit::TempFolder keys_{"pw-update-keys"};
    testkit::TempFolder site_{"pw-update-site"};
    testkit::TempFolder build_{"pw-update-build"};
    testkit::UpdateServer server_{site_.path()};
    // A short timeout keeps a stuck transfer from holding up the run. Every test has a fixture of
    // its own, so changing limits_ in one does not affect another.
    Updater::Limits limits_ = [] {
        Updater::Limits limits;
        limits.timeout = std::chrono::seconds(5);
        return limits;
    }();
};

TEST_F(UpdaterTest, AGoodSignedDownloadGivesItsAppInAScratchFolder) {
    // Minisign signs either a hash of the file or, with -l, the file itself; both forms must be
    // accepted.
    for (const bool legacy : {false, true}) {
        SCOPED_TRACE(legacy ? "legacy signature" : "prehashed signature");
        goodApp();
        sign("ours", legacy ? std::vector<std::string>{"-l"} : std::vector<std::string>{});
        std::vector<std::string> words;
        auto fetched = Updater::fetch(
            server_.url("/u.zip"), [&](const std::string& word) { words.push_back(word); },
            limits_);
        ASSERT_TRUE(fetched) << fetched.error().description();
        EXPECT_EQ(words, (std::vector<std::string>{"DOWNLOADING…", "CHECKING…"}));
        EXPECT_EQ(fetched->app.filename(), "Pathwright.app");
        EXPECT_EQ(AppInfo::read(fetched->app)->version, "9.9");
        EXPECT_EQ(fetched->scratch.parent_path(), Updater::scratchRoot());
        EXPECT_EQ(fs::status(fetched->scratch).permissions() & fs::perms::all,
                  fs::perms::owner_all);
        fs::remove_all(fetched->scratch);
    }
}

TEST_F(UpdaterTest, EveryRefusedDownloadSaysWhyAndLeavesNoScratch) {
    using Tar = testkit::TarEntry;
    // Writes a tar under the name u.zip, so a case can name entries such as ../x directly. It is
    // signed with our key, so the refusal must come from the entries and not from the signature.
    const auto hostile = [&](std::vector<Tar> entries) {
        entries.insert(entries.begin(), Tar::file("Pathwright.app/Info.json", "{}"));
        testkit::writeTarArchive(site_ / "u.zip", entries);
        sign();
    };
    struct Case {
        std::string name;
        std::function<void()> make;
        std::string url;
        std::string text;
    };
    const std::vector<Case> cases{
        {"another key",
         [&] {
             goodApp();
             sign("other");
         },
         "/u.zip", "is not a Pathwright signed by its maker (it is signed with another key than "},
        {"a changed byte",
         [&] {
             goodApp();
             sign();
             auto bytes = testkit::readFile(site_ / "u.zip");
             // Flips one bit after signing, so the length stays the same and the signature no
             // longer fits.
             bytes[bytes.size() / 2] ^= 1;
             writeFile(site_ / "u.zip", bytes);
         },
         "/u.zip", "(its signature does not match it)"},
        {"a changed trusted comment",
         [&] {
             goodApp();
             sign();
             auto text = testkit::readFile(site_ / "u.zip.minisig");
             // 14 is the length of Pathwright 9.9, so the comment keeps its length. A second
             // signature in the file covers the comment, while the archive still matches its own.
             text.replace(text.find("Pathwright 9.9"), 14, "Pathwright 9.8");
             writeFile(site_ / "u.zip.minisig", text);
         },
         "/u.zip", "(the trusted comment of its signature was changed)"},
        {"no signature", [&] { goodApp(); }, "/u.zip", "(it has no signature (HTTP 404))"},
        {"the app a folder down",
         [&] {
             makeApp(build_ / "inner" / "Pathwright.app", appInfo("9.9"));
             zip(build_.path(), "inner");
             sign();
         },
         "/u.zip", "could not be unpacked (no app in it)"},
        {"an entry ../x", [&] { hostile({Tar::file("../x", "x")}); }, "/u.zip",
         "(the entry \"../x\" would land outside the folder)"},
        {"an entry /x", [&] { hostile({Tar::file("/x", "x")}); }, "/u.zip",
         "(the entry \"/x\" would land outside the folder)"},
        {"a link out", [&] { hostile({Tar::link("Pathwright.app/lib", "../../..")}); }, "/u.zip",
         "(the link \"Pathwright.app/lib\" leads outside the folder)"},
        {"a file through a link",
         [&] {
             hostile({Tar::link("Pathwright.app/l", "bin"), Tar::file("Pathwright.app/l/x", "x")});
         },
         "/u.zip", "(the entry \"Pathwright.app/l/x\" goes through a link)"},
        {"a setuid program",
         [&] { hostile({Tar::file("Pathwright.app/bin/pathwright", "", 04755)}); }, "/u.zip",
         "would run with other rights"},
        {"another identifier",
         [&] {
             makeApp(build_ / "Pathwright.app", appInfo("9.9", "org.example.other"));
             zip(build_.path());
             sign();
         },
         "/u.zip", "(it is org.example.other, not com.pathwright.mac)"},
        {"another architecture",
         [&] {
             makeApp(build_ / "Pathwright.app", appInfo("9.9", "com.pathwright.mac", "riscv64"));
             zip(build_.path());
             sign();
         },
         "/u.zip", "(it is built for riscv64, not " + Updater::architecture() + ")"},
        {"the same version",
         [&] {
             goodApp(BuildInfo::version());
             sign();
         },
         "/u.zip", "the download is version " + BuildInfo::version() + ", not newer than this one"},
        {"a copy that does not start",
         [&] {
             makeApp(build_ / "Pathwright.app", appInfo("9.9"), "exit 3");
             zip(build_.path());
             sign();
         },
         "/u.zip", "(its program does not start (it ended with status 3))"},
        {"HTTP 404", [] {}, "/status/404", "the download failed (HTTP 404)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Everything from the case before goes, or the no signature case would find an old
        // u.zip.minisig and a folder called inner would stay.
        fs::remove_all(build_.path());
        fs::create_directories(build_.path());
        fs::remove(site_ / "u.zip");
        fs::remove(site_ / "u.zip.minisig");
        c.make();
        const auto fetched = Updater::fetch(server_.url(c.url), {}, limits_);
        ASSERT_FALSE(fetched);
        EXPECT_NE(fetched.error().description().find(c.text), std::string::npos)
            << fetched.error().description();
        EXPECT_TRUE(scratchLeft().empty());
    }
}

TEST_F(UpdaterTest, RefusalsBeforeTheDownloadMakeNothing) {
    EXPECT_EQ(Updater::fetch("http://pathwright.app/u.zip", {}, limits_).error().description(),
              "the download failed (http://pathwright.app/u.zip is not https)");
    // No archive is served here, so a request would have given an HTTP 404; the message about the
    // key shows that the key is checked first.
    ASSERT_TRUE(Settings::shared().remove("updatePublicKey"));
    EXPECT_EQ(Updater::fetch(server_.url("/u.zip"), {}, limits_).error().description(),
              "the download is not a Pathwright signed by its maker (this copy has no key to "
              "compare with)");
    EXPECT_TRUE(scratchLeft().empty());
}

TEST_F(UpdaterTest, ADownloadOverTheLimitStops) {
    goodApp();
    sign();
    // A zip with one file already takes 30 + 46 + 22 = 98 bytes of headers, so 64 is passed
    // whatever the app holds.
    limits_.downloadBytes = 64;
    const auto fetched = Updater::fetch(server_.url("/u.zip"), {}, limits_);
    ASSERT_FALSE(fetched);
    EXPECT_NE(fetched.error().description().find("larger than"), std::string::npos)
        << fetched.error().description();
    EXPECT_TRUE(scratchLeft().empty());
}

// A download folder is held from its making until the update is done with it: a sweep (at a
// start, or before another download) takes only what a killed update left.
TEST_F(UpdaterTest, TheSweepTakesOnlyDownloadFoldersNoLivingProcessHolds) {
    // LEFT is unlocked, HELD is locked below, and Tiles does not have the prefix of a download
    // folder, so only LEFT may go.
    const fs::path root = Updater::scratchRoot();
    writeFile(root / "Pathwright-update-LEFT" / "download.zip", std::string(1 << 16, 'z'));
    writeFile(root / "Pathwright-update-LEFT" / "unpacked" / "Pathwright.app" / "Info.json", "{}");
    writeFile(root / "Pathwright-update-HELD" / "download.zip", "z");
    writeFile(root / "Tiles" / "keep", "k");
    // The lock belongs to this descriptor, so a sweep that opens the folder for itself meets it
    // although it runs in the same process.
    const int held = ::open((root / "Pathwright-update-HELD").c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    Updater::sweepScratch();
    EXPECT_EQ(testkit::namesIn(root),
              (std::vector<std::string>{"Pathwright-update-HELD", "Tiles"}));
    ::close(held);

    goodApp();
    sign();
    auto fetched = Updater::fetch(server_.url("/u.zip"), {}, limits_);
    ASSERT_TRUE(fetched) << fetched.error().description();
    EXPECT_FALSE(fs::exists(root / "Pathwright-update-HELD"));  // the download swept it first
    // fetched->hold still keeps the new folder locked, so this sweep must leave it; after the
    // reset the same call takes it.
    Updater::sweepScratch();
    EXPECT_TRUE(fs::exists(fetched->app / "Info.json"));
    fetched->hold.reset();
    Updater::sweepScratch();
    EXPECT_FALSE(fs::exists(fetched->scratch));
    EXPECT_EQ(testkit::namesIn(root), (std::vector<std::string>{"Tiles"}));
}

// True while the process exists and is not a zombie. The name in stat stands in parentheses and
// may itself hold spaces or a closing one, so the last ) is found and the state letter read two
// places on: in 12 (sleep) S 1 it is S. An ended process has no file, or shows Z until its parent
// collects it.
bool running(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return false;
    const auto end = line.rfind(')');
    return end != std::string::npos && end + 2 < line.size() && line[end + 2] != 'Z';
}

// A downloaded program that hangs on --help is ended with all it started.
TEST_F(UpdaterTest, AProgramThatHangsIsEndedWithItsChildren) {
    // Beside the build folder and with a full path, because the script runs from the unpacked
    // copy, which is deleted on a refusal.
    const fs::path pidFile =
        build_.path().parent_path() / (build_.path().filename().string() + ".pid");
    // The script starts a sleep of its own, writes down its process number and waits. Ending the
    // script alone would leave the sleep running, so the number lets the test see that both are
    // gone.
    makeApp(build_ / "Pathwright.app", appInfo("9.9"),
            "/bin/sleep 300 &\necho $! > '" + pidFile.string() + "'\nwait");
    zip(build_.path());
    sign();
    limits_.startTime = std::chrono::seconds(1);
    const auto fetched = Updater::fetch(server_.url("/u.zip"), {}, limits_);
    ASSERT_FALSE(fetched);
    EXPECT_EQ(fetched.error().description(),
              "the download is not a Pathwright signed by its maker (its program does not start "
              "within 1 seconds)");
    const pid_t child = std::stoi(testkit::readFile(pidFile));
    fs::remove(pidFile);
    ASSERT_GT(child, 0);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (running(child) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(running(child)) << "the hanging program's child " << child << " still runs";
    // Keeps a failed test from leaving the sleep behind for the rest of its 300 seconds.
    if (running(child)) ::kill(child, SIGKILL);
}

TEST_F(UpdaterTest, ADownloadThatTricklesStopsAtTheFloorOfItsRate) {
    // The server sends a byte every 100 ms, so a silence of 2 seconds never comes, but 10 bytes a
    // second is far under the floor of 1000. At that pace the whole would take 100000 seconds.
    limits_.timeout = std::chrono::seconds(2);
    limits_.minBytesPerSecond = 1000;
    limits_.slowGrace = std::chrono::milliseconds(800);
    const auto began = std::chrono::steady_clock::now();
    const auto fetched =
        Updater::fetch(server_.url("/trickle?bytes=1000000&every=100"), {}, limits_);
    ASSERT_FALSE(fetched);
    EXPECT_EQ(fetched.error().description(),
              "the download failed (it came slower than 1000 bytes a second)");
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(15));
    EXPECT_TRUE(scratchLeft().empty());
}

// check() points PATHWRIGHT_VERSION_URL at a path of the local server and fetches the version file
// from there. Its timeout bounds a silence and its deadline the whole answer, so a test can
// shorten one to see it act.
class VersionFileTest : public UpdaterTest {
  protected:
    base::Result<Release, CheckError> check(
        const std::string& path, std::chrono::milliseconds timeout = std::chrono::seconds(5),
        std::chrono::milliseconds deadline = std::chrono::seconds(20)) {
        home_.put("PATHWRIGHT_VERSION_URL", server_.url(path));
        return BuildInfo::fetchNewestRelease(timeout, deadline);
    }
    testkit::Environment home_;
};

TEST_F(VersionFileTest, TheLinuxRecordIsTheRelease) {
    // The Mac record is newer and must be ignored. The version is kept as written, with its V, and
    // a null url means no link.
    writeFile(
        site_ / "v.json",
        R"({"mac": {"version": "3.0"}, "linux": {"version": "V2.5", "date": "2026-12-01", "url": null}})");
    const auto release = check("/v.json");
    ASSERT_TRUE(release) << release.error().description();
    EXPECT_EQ(*release, (Release{"V2.5", "2026-12-01", std::nullopt}));
    const auto redirected = check("/redirect?to=" + server_.url("/v.json"));
    ASSERT_TRUE(redirected) << redirected.error().description();
    EXPECT_EQ(redirected->version, "V2.5");
}

TEST_F(VersionFileTest, EachFailureSaysWhatTheAddressAnswered) {
    const std::string notJson(100, 'x');
    writeFile(site_ / "text.json", notJson);
    writeFile(site_ / "null.json", R"({"linux": null})");
    writeFile(site_ / "beta.json", R"({"linux": {"version": "beta"}})");
    writeFile(site_ / "mac.json", R"({"mac": {"version": "9.0"}})");
    writeFile(site_ / "noversion.json", R"({"linux": {"date": "2026-12-01"}})");
    struct Case {
        std::string path;
        std::string text;  // after the address
    };
    // A null record, an absent one and a version that is no number all count as naming no version,
    // while a record without the version key counts as malformed. That file is 33 characters long,
    // under the 80 quoted, so it appears whole.
    const std::vector<Case> cases{
        {"/status/304", " answered HTTP 304"},
        {"/status/500", " answered HTTP 500"},
        {"/text.json", " is not the JSON expected; it starts \"" + notJson.substr(0, 80) + "\""},
        {"/null.json", " names no Linux version"},
        {"/beta.json", " names no Linux version"},
        {"/mac.json", " names no Linux version"},
        {"/noversion.json",
         " is not the JSON expected; it starts \"{\"linux\": {\"date\": \"2026-12-01\"}}\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const auto release = check(c.path);
        ASSERT_FALSE(release);
        EXPECT_EQ(release.error().description(), server_.url(c.path) + c.text);
    }
    // Names under .invalid never resolve, so following the redirect would give a lookup error;
    // this text shows that it is refused for its scheme before that.
    const auto away = check("/redirect?to=http://example.invalid/v.json");
    ASSERT_FALSE(away);
    EXPECT_EQ(away.error().description(),
              "it was sent on to http://example.invalid/v.json, which is not https");
    const auto stalled = check("/stall", std::chrono::milliseconds(300));
    ASSERT_FALSE(stalled);
    EXPECT_EQ(stalled.error().description(), "no answer came within 0.3 seconds");
}

// One byte every 200 ms never trips the idle limit; the whole file's deadline ends it.
TEST_F(VersionFileTest, AServerThatTricklesEndsAtTheDeadline) {
    const auto began = std::chrono::steady_clock::now();
    const auto trickled = check("/trickle?bytes=100000&every=200", std::chrono::seconds(1),
                                std::chrono::milliseconds(1500));
    const auto took = std::chrono::steady_clock::now() - began;
    ASSERT_FALSE(trickled);
    EXPECT_EQ(trickled.error().kind, CheckError::Kind::transfer);
    EXPECT_EQ(trickled.error().description(), "the whole answer did not come within 1.5 seconds");
    // The trickle itself would take 20000 s.
    EXPECT_LT(took, std::chrono::seconds(15));
}

TEST_F(VersionFileTest, AnOverlongVersionFileOrTextIsRefusedNotRepeated) {
    const std::string huge(600 << 10, '7');
    // 600 << 10 is 614400 bytes, past the 65536 allowed for the whole file, so the refusal is
    // about its size and not about the version in it.
    writeFile(site_ / "huge.json", R"({"linux": {"version": "1.)" + huge + "\"}}");
    writeFile(site_ / "long.json", R"({"linux": {"version": "1.)" + std::string(100, '2') + "\"}}");
    writeFile(site_ / "date.json",
              R"({"linux": {"version": "2.0", "date": ")" + std::string(65, 'd') + "\"}}");
    writeFile(site_ / "link.json", R"({"linux": {"version": "2.0", "url": "https://x/)" +
                                       std::string(5000, 'u') + "\"}}");
    // The version here is 2 + 62 = 64 bytes and the link 10 + 4000 = 4010, both accepted, while
    // the three files above hold fields of 102, 65 and 5010 bytes and are refused.
    writeFile(site_ / "fits.json", R"({"linux": {"version": "1.)" + std::string(62, '3') +
                                       R"(", "url": "https://x/)" + std::string(4000, 'u') +
                                       "\"}}");
    struct Case {
        std::string path;
        std::optional<std::string> text;  // after the address; none: taken
    };
    const std::vector<Case> cases{
        {"/huge.json", std::nullopt},
        {"/long.json", " names a Linux version of 102 bytes; that is too long to be one"},
        {"/date.json", " names a Linux date of 65 bytes; that is too long to be one"},
        {"/link.json", " names a Linux link of 5010 bytes; that is too long to be one"},
        {"/fits.json", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const auto release = check(c.path);
        // /fits.json and /huge.json both carry no text, but one is to be taken and the other
        // refused for its size, so the path tells them apart.
        if (c.path == "/fits.json") {
            EXPECT_TRUE(release) << release.error().description();
            continue;
        }
        ASSERT_FALSE(release);
        const std::string said = release.error().description();
        if (c.text)
            EXPECT_EQ(said, server_.url(c.path) + *c.text);
        else
            EXPECT_EQ(said, "it is larger than 65536 bytes");
    }
    home_.put("PATHWRIGHT_VERSION_URL", server_.url("/huge.json"));
    const auto line = UpdateCheck::run().line;
    EXPECT_LT(line.size(), 200u) << line.substr(0, 200);
}

TEST_F(VersionFileTest, TheCheckOffersOnlyANewerVersionNotPutOff) {
    writeFile(site_ / "v.json", R"({"linux": {"version": "9.9"}})");
    home_.put("PATHWRIGHT_VERSION_URL", server_.url("/v.json"));
    const auto offered = UpdateCheck::run();
    EXPECT_EQ(offered.line,
              "newest Linux version on 127.0.0.1: 9.9 (this is " + BuildInfo::version() + ")");
    ASSERT_TRUE(offered.offer);
    EXPECT_EQ(offered.offer->version, "9.9");
    // The argument is a version that was put off, so 9.9 is not offered although it is newer.
    EXPECT_FALSE(UpdateCheck::run("9.9").offer);
    // A trailing .0 does not make a version newer: 1.4.0 would equal 1.4.
    writeFile(site_ / "v.json", R"({"linux": {"version": ")" + BuildInfo::version() + ".0\"}})");
    EXPECT_FALSE(UpdateCheck::run().offer);
    home_.put("PATHWRIGHT_VERSION_URL", server_.url("/status/404"));
    const auto failed = UpdateCheck::run();
    EXPECT_TRUE(failed.failed);
    EXPECT_EQ(failed.line, "could not check for a newer version: " + server_.url("/status/404") +
                               " answered HTTP 404");
}

TEST_F(VersionFileTest, AnEmptyAddressFallsBackToTheSite) {
    // Set but empty counts as not set.
    home_.put("PATHWRIGHT_VERSION_URL", "");
    EXPECT_EQ(BuildInfo::versionUrl(), BuildInfo::website() + "/version.json");
}

TEST_F(VersionFileTest, ASelfSignedHttpsServerIsRefused) {
    PW_NEED_PEER("openssl");
    // -nodes leaves the key without a passphrase, so the server can read it unattended. The
    // certificate is signed by itself, so no authority the system knows vouches for it.
    const auto made = testkit::runPeer(
        "openssl",
        {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj", "/CN=127.0.0.1",
         "-keyout", (keys_ / "tls.key").string(), "-out", (keys_ / "tls.crt").string()});
    ASSERT_TRUE(made.ok()) << made.output();
    writeFile(site_ / "v.json", R"({"linux": {"version": "9.9"}})");
    // Serves the same folder as the plain server, so the certificate is what makes the fetch fail.
    testkit::UpdateServer tls(site_.path(), keys_ / "tls.crt", keys_ / "tls.key");
    ASSERT_GT(tls.port(), 0);
    home_.put("PATHWRIGHT_VERSION_URL", tls.url("/v.json"));
    const auto release = BuildInfo::fetchNewestRelease(std::chrono::seconds(5));
    ASSERT_FALSE(release);
    EXPECT_EQ(release.error().kind, CheckError::Kind::transfer);
}

TEST(CannotReplaceReason, OnlyAWritableAppFolderOutsideUsrReplacesItself) {
    testkit::TempFolder place{"pw-update-place"};
    makeApp(place / "Pathwright.app", appInfo("1.0"));
    makeApp(place / "plain", appInfo("1.0"));
    // A key must be present for the cases below, since its absence is a reason of its own, checked
    // at the end.
    ASSERT_TRUE(Settings::shared().set(
        "updatePublicKey",
        std::string("RWT/euy08M3zW5asxBdXbx7xpjQnzazQr4evBol9apfaTZPzzQXnveSm")));
    // The probe is passed in, so the answers do not depend on whether the file system of the
    // temporary folder can exchange.
    const auto noProbe = [](const fs::path&) { return std::optional<std::string>(); };
    const auto refusing = [](const fs::path&) {
        return std::optional<std::string>("Invalid argument");
    };
    struct Case {
        fs::path executable;
        bool refuses;
        std::optional<std::string> reason;
    };
    // A path under /usr is refused even when it lies in an app folder. The folder plain has the
    // same content as the app and differs by its name alone, and the last two cases differ only in
    // the probe.
    const std::vector<Case> cases{
        {"/usr/bin/pathwright", false, "installed by the package manager"},
        {"/usr/lib/pathwright/Pathwright.app/bin/pathwright", false,
         "installed by the package manager"},
        {place / "plain" / "bin" / "pathwright", false, "not run as an app"},
        {place / "Pathwright.app" / "bin" / "pathwright", false, std::nullopt},
        {place / "Pathwright.app" / "bin" / "pathwright", true,
         "its folder cannot swap two copies in one step"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.executable.string());
        EXPECT_EQ(Updater::cannotReplaceReason(
                      c.executable, c.refuses ? std::function(refusing) : std::function(noProbe)),
                  c.reason);
    }
    // The probe agrees here, so only the absent key can be the reason.
    ASSERT_TRUE(Settings::shared().remove("updatePublicKey"));
    EXPECT_EQ(
        Updater::cannotReplaceReason(place / "Pathwright.app" / "bin" / "pathwright", noProbe),
        "it has no key to check a download with");
    EXPECT_EQ(Updater::teamIdentifier(), std::nullopt);
}

}  // namespace
}  // namespace pathwright::kit
