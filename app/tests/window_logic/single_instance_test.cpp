// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/single_instance.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QSignalSpy>
#include <QTest>
#include <atomic>
#include <cstring>
#include <thread>

#include "testkit/xdg_home.h"
#include "window_fixture.h"

namespace pathwright::app {
namespace {

// The address of the running copy's socket.
sockaddr_un socketAddress() {
    // Zeroed first, so the bytes of sun_path behind the copied path stay zero.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, SingleInstance::socketPath()->c_str());
    return address;
}

// A socket connected to the running copy, as a second start makes it; -1 when none listens.
int connectToFirst() {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address = socketAddress();
    // On success the descriptor passes to the caller, who has to close it; on failure it is closed
    // here.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0) return fd;
    ::close(fd);
    return -1;
}

TEST(SingleInstanceMessage, OnlyAListOfAbsolutePathsIsTaken) {
    struct Case {
        const char* bytes;
        bool taken;
        // Compared only when the message is taken, so the refused cases leave it empty.
        QStringList paths;
    };
    const Case cases[] = {
        {R"({"open":["/a.gpx","/b c.gpx"]})"
         "\n",
         true,
         {"/a.gpx", "/b c.gpx"}},
        {R"({"open":[]})", true, {}},
        {R"({"open":["relative.gpx"]})", false, {}},
        {R"({"open":[3]})", false, {}},
        {R"({"open":"/a.gpx"})", false, {}},
        {R"(["/a.gpx"])", false, {}},
        {"garbage", false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        auto paths = SingleInstance::readMessage(c.bytes);
        // An empty list is a valid message and differs from a refused one: {"open":[]} gives a
        // value holding no paths, while a single relative or non-string entry gives no value at
        // all.
        ASSERT_EQ(paths.has_value(), c.taken);
        if (paths) {
            EXPECT_EQ(*paths, c.paths);
        }
    }
    // A round trip through message() and readMessage(): a line break inside a path and letters
    // beyond ASCII must come back unchanged.
    const std::vector<std::string> odd = {"/with\nline break.gpx", "/\u00e9t\u00e9.gpx"};
    auto back =
        SingleInstance::readMessage(QByteArray::fromStdString(SingleInstance::message(odd)));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, (QStringList{QString::fromStdString(odd[0]), QString::fromStdString(odd[1])}));
}

TEST(SingleInstanceArguments, FilesAreMadeAbsoluteAndQtOptionsLeftOut) {
    const std::string here = std::filesystem::current_path().string();
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> files;
    };
    // "-platform" takes the next argument with it, so "offscreen" is not mistaken for a file,
    // while "-reverse" stands alone and "./d.gpx" after it is kept. The leading "./" is gone from
    // the absolute path.
    const Case cases[] = {
        {{"/abs/a.gpx", "rel/b.gpx"}, {"/abs/a.gpx", here + "/rel/b.gpx"}},
        {{"-platform", "offscreen", "c.img"}, {here + "/c.img"}},
        {{"--style=fusion", "-reverse", "./d.gpx"}, {here + "/d.gpx"}},
        {{}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.empty() ? "(none)" : c.args.front());
        EXPECT_EQ(fileArguments(c.args), c.files);
    }
}

// Gives each test a runtime folder inside its own temporary folder, so that its socket stays apart
// from that of a program running on the same desktop.
class SingleInstanceTest : public test::WindowTest {
  protected:
    SingleInstanceTest() {
        std::filesystem::create_directories(folder / "runtime");
        // The XDG base directory specification asks for a runtime folder that only its owner can
        // enter, mode 0700.
        std::filesystem::permissions(folder / "runtime", std::filesystem::perms::owner_all);
        environment.put("XDG_RUNTIME_DIR", (folder / "runtime").string());
    }

    // Runs the hand-over on another thread while this one serves the socket.
    bool handOverServed(const std::vector<std::string>& paths, std::string* why = nullptr) {
        // `done` is polled across threads and so is atomic; `result` can be a plain bool because
        // it is read only after join().
        std::atomic<bool> done = false;
        bool result = false;
        std::thread client([&] {
            result = SingleInstance::handOver(paths, why);
            done = true;
        });
        // qWaitFor() keeps this thread's event loop turning, which the listening object needs to
        // answer. Calling handOver() directly here would block the very thread that has to serve
        // it.
        EXPECT_TRUE(QTest::qWaitFor([&] { return done.load(); }, 10000));
        client.join();
        return result;
    }

    testkit::Environment environment;
};

TEST_F(SingleInstanceTest, ASecondStartHandsItsFilesToTheFirst) {
    std::string why;
    EXPECT_FALSE(SingleInstance::handOver({"/a.gpx"}, &why));
    EXPECT_FALSE(why.empty());

    const auto path = *SingleInstance::socketPath();
    {
        // The inner scope ends this object's life before the last check, which expects the socket
        // file to be gone.
        SingleInstance first;
        ASSERT_TRUE(first.listen());
        // The user's own socket, as every version of the program has made it.
        const auto status = std::filesystem::status(path);
        EXPECT_EQ(status.type(), std::filesystem::file_type::socket);
        EXPECT_EQ(status.permissions(), std::filesystem::perms::owner_all);
        QSignalSpy handed(&first, &SingleInstance::filesHandedOver);
        EXPECT_TRUE(handOverServed({"/a.gpx", "/b.gpx"}));
        // The client may be finished before the signal has been emitted here, so the count is
        // waited for as well.
        EXPECT_TRUE(QTest::qWaitFor([&] { return handed.count() == 1; }, 5000));
        ASSERT_EQ(handed.count(), 1);
        EXPECT_EQ(handed[0][0].toStringList(), (QStringList{"/a.gpx", "/b.gpx"}));
        EXPECT_TRUE(handOverServed({"/c.gpx"})) << "one start after another";
        EXPECT_TRUE(QTest::qWaitFor([&] { return handed.count() == 2; }, 5000));
    }
    EXPECT_FALSE(std::filesystem::exists(path)) << "the socket goes with the program";
}

TEST_F(SingleInstanceTest, ASocketLeftByAnEndedProgramIsTakenOver) {
    // A socket file with nothing listening on it, as a crash leaves it.
    const auto path = *SingleInstance::socketPath();
    // bind() creates the socket file and closing the descriptor does not remove it. As listen() is
    // never called, a connection to it is refused.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address = socketAddress();
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ::close(fd);
    ASSERT_TRUE(std::filesystem::exists(path));

    SingleInstance first;
    ASSERT_TRUE(first.listen());
    QSignalSpy handed(&first, &SingleInstance::filesHandedOver);
    // A start without files is handed over too: the empty list still raises the signal once.
    EXPECT_TRUE(handOverServed({}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return handed.count() == 1; }, 5000));
    EXPECT_EQ(handed.count(), 1);
}

TEST_F(SingleInstanceTest, AHandOverThatIsNoListOfPathsIsDropped) {
    SingleInstance first;
    ASSERT_TRUE(first.listen());
    QSignalSpy handed(&first, &SingleInstance::filesHandedOver);
    std::atomic<bool> done = false;
    // Written by the client thread and read after join(). A closed connection makes read() return
    // 0 and an error -1, so a value of at most 0 means that no answer came.
    ssize_t answered = -1;
    std::thread client([&] {
        if (const int fd = connectToFirst(); fd >= 0) {
            (void)!::write(fd, "rm -rf /\n", 9);
            char reply[4];
            answered = ::read(fd, reply, sizeof(reply));
            ::close(fd);
        }
        done = true;
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return done.load(); }, 10000));
    client.join();
    EXPECT_LE(answered, 0);
    EXPECT_EQ(handed.count(), 0);
    EXPECT_TRUE(logged("dropped a hand-over that was not a list of paths"));
}

TEST_F(SingleInstanceTest, AHandOverIsReadAcrossPiecesAndNeverPastItsLimit) {
    struct Case {
        const char* name;
        std::vector<std::string> pieces;
        bool handed;
        const char* logged;
    };
    // Cut after 5 bytes in the first case, so neither piece is a whole message. In the second case
    // the first piece alone fills the limit, and the line end comes only after 4096 more bytes.
    const std::string message = SingleInstance::message({"/a.gpx"});
    const Case cases[] = {
        {"in two pieces", {message.substr(0, 5), message.substr(5)}, true, nullptr},
        {"over the limit",
         {std::string(SingleInstance::messageLimit, 'a'), std::string(4096, 'a') + "\n"},
         false,
         "dropped a hand-over of more than 1 MiB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has a listener and a spy of its own; the previous ones are destroyed at the
        // end of their round, so counts begin at zero.
        SingleInstance first;
        ASSERT_TRUE(first.listen());
        QSignalSpy handed(&first, &SingleInstance::filesHandedOver);
        std::atomic<bool> done = false;
        std::thread client([&] {
            if (const int fd = connectToFirst(); fd >= 0) {
                // The listener may close the connection while an overlong message is still being
                // sent. MSG_NOSIGNAL turns that into a failed send() instead of a SIGPIPE that
                // would end the test program.
                for (const std::string& piece : c.pieces) {
                    (void)!::send(fd, piece.data(), piece.size(), MSG_NOSIGNAL);
                    // The pause makes it likely that the pieces arrive as separate reads rather
                    // than joined into one.
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                }
                ::shutdown(fd, SHUT_WR);
                // Only the sending side was shut down, so this read can still wait for an answer
                // or for the listener to close.
                char reply[4];
                (void)!::read(fd, reply, sizeof(reply));
                ::close(fd);
            }
            done = true;
        });
        EXPECT_TRUE(QTest::qWaitFor([&] { return done.load(); }, 10000));
        client.join();
        // Gives a late signal time to arrive, which matters most where the expected count is 0.
        QTest::qWait(10);
        EXPECT_EQ(handed.count(), c.handed ? 1 : 0);
        if (c.logged) {
            EXPECT_TRUE(logged(c.logged));
        }
    }
}

}  // namespace
}  // namespace pathwright::app
