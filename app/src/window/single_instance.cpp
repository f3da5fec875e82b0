// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/single_instance.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSocketNotifier>
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <utility>

#include "log/app_log.h"
#include "support/app_folders.h"

namespace pathwright::app {
namespace {

// Lets a later start pass its file paths to the program already listening on a per-user Unix
// socket. The sender writes one JSON line, half-closes the connection and waits for the short
// answer; the listener gathers bytes per connection, checks the line, answers and emits a signal.
// A listener first binds the socket, and when the name is taken it tries a hand-over of no paths
// to learn whether a program still answers there. Socket notifiers drive the receiving side from
// the event loop, so its descriptors are non-blocking.
constexpr std::string_view answer = "ok\n";
constexpr int answerWaitMs = 5000;

// Qt's own options that take a value; QApplication takes them out of the arguments itself.
constexpr std::array<std::string_view, 12> qtValueOptions{"-platform",        "-platformpluginpath",
                                                          "-platformtheme",   "-plugin",
                                                          "-qwindowgeometry", "-qwindowtitle",
                                                          "-qwindowicon",     "-display",
                                                          "-geometry",        "-style",
                                                          "-stylesheet",      "-session"};

// Closes the descriptor on every way out of a scope. A negative fd means there is nothing to
// close, so setting it to -1 gives the ownership away.
struct Descriptor {
    int fd;
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
};

// A stream socket may take only part of the bytes, so the loop sends the rest. MSG_NOSIGNAL turns
// a closed peer into an EPIPE error instead of a SIGPIPE that would end the process. On false,
// errno still tells the reason, which handOver reports.
bool sendAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// The kernel supplies these credentials, not the peer's message. A failed query counts as another
// user.
bool sameUser(int fd) {
    ucred peer{};
    socklen_t length = sizeof(peer);
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0) return false;
    return peer.uid == ::getuid();
}

std::optional<sockaddr_un> addressOf(const std::filesystem::path& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string name = path.string();
    // The name and its terminating zero must both fit, so a name exactly as long as sun_path is
    // turned down too; the copy below takes size + 1 bytes.
    if (name.size() >= sizeof(address.sun_path)) return std::nullopt;
    std::memcpy(address.sun_path, name.c_str(), name.size() + 1);
    return address;
}

}  // namespace

std::optional<std::filesystem::path> SingleInstance::socketPath() {
    auto runtime = kit::AppFolders::runtime();
    if (!runtime) return std::nullopt;
    return *runtime / "pathwright.socket";
}

std::string SingleInstance::message(const std::vector<std::string>& paths) {
    QJsonArray list;
    for (const auto& path : paths) list.append(QString::fromStdString(path));
    // Compact JSON holds no raw line break, so the newline marks the end of the message. One path
    // /a.gpx gives {"open":["/a.gpx"]} and a newline.
    return QJsonDocument(QJsonObject{{"open", list}}).toJson(QJsonDocument::Compact).toStdString() +
           "\n";
}

// One unfit item rejects the whole message, so no partial list comes out. An empty array is valid
// and gives an empty list, which differs from nullopt.
std::optional<QStringList> SingleInstance::readMessage(const QByteArray& bytes) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes.trimmed(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
    const QJsonValue open = document.object().value(QStringLiteral("open"));
    if (!open.isArray()) return std::nullopt;
    QStringList paths;
    for (const QJsonValue& item : open.toArray()) {
        // Only absolute local paths: the sender resolved them in its own working folder.
        if (!item.isString() || !item.toString().startsWith(QLatin1Char('/'))) return std::nullopt;
        paths << item.toString();
    }
    return paths;
}

bool SingleInstance::handOver(const std::vector<std::string>& paths, std::string* why) {
    auto fail = [&](std::string reason) {
        if (why) *why = std::move(reason);
        return false;
    };
    const auto path = socketPath();
    if (!path) return fail("no runtime folder");
    const auto address = addressOf(*path);
    if (!address) return fail("the socket path is too long");

    Descriptor socket{::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)};
    if (socket.fd < 0) return fail(std::strerror(errno));
    if (::connect(socket.fd, reinterpret_cast<const sockaddr*>(&*address), sizeof(*address)) != 0)
        return fail(std::strerror(errno));
    // 5000 ms becomes 5 whole seconds for each receive. When it runs out, recv returns -1 and the
    // loop below reports that no answer came.
    timeval wait{answerWaitMs / 1000, 0};
    ::setsockopt(socket.fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof(wait));
    if (!sendAll(socket.fd, message(paths))) return fail(std::strerror(errno));
    ::shutdown(socket.fd, SHUT_WR);
    std::array<char, 8> reply{};
    std::size_t got = 0;
    // The answer may arrive in pieces. Each receive asks only for the bytes still due, so got
    // cannot pass the answer's three bytes; zero means the other side closed early.
    while (got < answer.size()) {
        const ssize_t n = ::recv(socket.fd, reply.data() + got, answer.size() - got, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return fail("the running program did not answer");
        got += static_cast<std::size_t>(n);
    }
    if (std::string_view(reply.data(), got) != answer)
        return fail("the running program did not answer");
    return true;
}

// One start that connected: what it sent so far. Plain sockets rather than Qt's local ones, so
// the window's start never loads Qt Network.
class SingleInstance::Peer : public QObject {
  public:
    // Takes over the descriptor and closes it when destroyed. As a child of the listener object, a
    // peer still waiting for bytes goes away with it.
    Peer(int descriptor, QObject* parent)
        : QObject(parent), fd(descriptor), notifier(descriptor, QSocketNotifier::Read, this) {}
    ~Peer() override { ::close(fd); }

    const int fd;
    QSocketNotifier notifier;
    QByteArray buffer;
};

SingleInstance::SingleInstance(QObject* parent) : QObject(parent) {}

SingleInstance::~SingleInstance() {
    // A start that did not get to listen must leave the socket file alone, since it may belong to
    // the running program.
    if (listening_ < 0) return;
    ::close(listening_);
    std::error_code ignored;
    std::filesystem::remove(bound_, ignored);
}

// Leaves the reason in errno on false, because listen() tells a taken name from other failures by
// it.
bool SingleInstance::bind(const std::filesystem::path& path) {
    const auto address = addressOf(path);
    if (!address) {
        errno = ENAMETOOLONG;
        return false;
    }
    Descriptor socket{::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0)};
    if (socket.fd < 0) return false;
    // The user's alone from the start: Linux gives the file the socket's own mode.
    ::fchmod(socket.fd, S_IRWXU);
    if (::bind(socket.fd, reinterpret_cast<const sockaddr*>(&*address), sizeof(*address)) != 0)
        return false;
    // The mode is set before listen(), while connections are still refused. From here on the file
    // exists, so a failure has to remove it again.
    if (::chmod(path.c_str(), S_IRWXU) != 0 || ::listen(socket.fd, 50) != 0) {
        // unlink may overwrite errno, which the caller still needs.
        const int error = errno;
        ::unlink(path.c_str());
        errno = error;
        return false;
    }
    // The member owns the descriptor now; the -1 left behind keeps the local guard from closing
    // it.
    listening_ = std::exchange(socket.fd, -1);
    bound_ = path;
    listener_ = new QSocketNotifier(listening_, QSocketNotifier::Read, this);
    connect(listener_, &QSocketNotifier::activated, this, [this] { accept(); });
    return true;
}

bool SingleInstance::listen() {
    const auto path = socketPath();
    if (!path) {
        kit::AppLog::note("no runtime folder: a second start will not find this one");
        return false;
    }
    if (bind(*path)) return true;
    // Both values are taken before handOver, whose own socket calls change errno.
    const bool taken = errno == EADDRINUSE;
    int error = errno;
    // A socket file left by a program that ended without closing it: nothing answers there.
    const bool stale = taken && !handOver({});
    // Only a file on which the hand-over failed is removed, and binding is then tried once more.
    // If a program did answer, its file stays and this start reports failure.
    if (stale) {
        std::error_code removeError;
        if (std::filesystem::remove(*path, removeError) && bind(*path)) return true;
        error = removeError ? removeError.value() : errno;
    }
    kit::AppLog::error("could not listen for a second start at " + path->string() + ": " +
                       (taken && !stale ? std::string("another start listens there")
                                        : std::string(std::strerror(error))));
    return false;
}

void SingleInstance::accept() {
    // One wake-up may stand for several waiting connections, so they are taken until the
    // non-blocking accept reports that none is left.
    for (;;) {
        const int fd = ::accept4(listening_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) return;
            // Out of descriptors, say: the socket would stay readable and wake this loop
            // without end, so this start stops listening.
            kit::AppLog::error(std::string("stopped listening for a second start: ") +
                               std::strerror(errno));
            listener_->setEnabled(false);
            return;
        }
        if (!sameUser(fd)) {
            kit::AppLog::error("refused a hand-over from another user");
            ::close(fd);
            continue;
        }
        auto* peer = new Peer(fd, this);
        connect(&peer->notifier, &QSocketNotifier::activated, this, [this, peer] { read(peer); });
    }
}

void SingleInstance::read(Peer* peer) {
    // Runs inside a signal of the peer's own notifier, so the peer cannot be deleted on the spot.
    // Disabling the notifier stops further reads until the event loop deletes it.
    auto drop = [peer] {
        peer->notifier.setEnabled(false);
        peer->deleteLater();
    };
    bool ended = false;
    for (;;) {
        // Never more than one byte past the limit is taken in, however much the peer sends.
        std::array<char, 16384> chunk;
        // With 1048576 bytes buffered, room is 1, and that one byte is enough to show the message
        // is too long. Room cannot reach 0 here, where recv would return 0 and look like the end
        // of the stream.
        const auto room = static_cast<std::size_t>(messageLimit + 1 - peer->buffer.size());
        const ssize_t got = ::recv(peer->fd, chunk.data(), std::min(room, chunk.size()), 0);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        if (got <= 0) {
            ended = true;
            break;
        }
        peer->buffer.append(chunk.data(), got);
        if (peer->buffer.size() > messageLimit) {
            kit::AppLog::error("dropped a hand-over of more than 1 MiB");
            drop();
            return;
        }
    }
    // Without the newline the message is incomplete: the buffer is kept for the next wake-up,
    // unless the sender has already finished.
    if (!peer->buffer.endsWith('\n')) {
        if (ended) drop();
        return;
    }
    auto paths = readMessage(peer->buffer);
    drop();
    if (!paths) {
        kit::AppLog::error("dropped a hand-over that was not a list of paths");
        return;
    }
    // The peer's deletion is deferred, so its descriptor is still open here. Answering before the
    // signal keeps the waiting start from depending on how long the receivers take.
    sendAll(peer->fd, answer);
    emit filesHandedOver(*paths);
}

// Element 0 is treated like the rest, so the program's own name must not be in the list. In the
// folder /work, the arguments -style fusion a.gpx give just /work/a.gpx.
std::vector<std::string> fileArguments(const std::vector<std::string>& args) {
    std::vector<std::string> files;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg.starts_with('-')) {
            for (auto option : qtValueOptions)
                if (arg == option || arg == "-" + std::string(option)) ++i;
            continue;
        }
        std::error_code error;
        // The file need not exist: the path is joined to the working folder and tidied as text, so
        // ../a.gpx in /work/x becomes /work/a.gpx.
        auto absolute = std::filesystem::absolute(arg, error);
        files.push_back(error ? arg : absolute.lexically_normal().string());
    }
    return files;
}

}  // namespace pathwright::app
