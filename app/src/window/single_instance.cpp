#include "window/single_instance.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <array>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "log/app_log.h"
#include "support/app_folders.h"

namespace pathwright::app {
namespace {

constexpr std::string_view answer = "ok\n";
constexpr int answerWaitMs = 5000;

// Qt's own options that take a value; QApplication takes them out of the arguments itself.
constexpr std::array<std::string_view, 12> qtValueOptions{"-platform",        "-platformpluginpath",
                                                          "-platformtheme",   "-plugin",
                                                          "-qwindowgeometry", "-qwindowtitle",
                                                          "-qwindowicon",     "-display",
                                                          "-geometry",        "-style",
                                                          "-stylesheet",      "-session"};

struct Descriptor {
    int fd;
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
};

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

bool sameUser(const QLocalSocket& socket) {
    ucred peer{};
    socklen_t length = sizeof(peer);
    const auto fd = static_cast<int>(socket.socketDescriptor());
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0) return false;
    return peer.uid == ::getuid();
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
    return QJsonDocument(QJsonObject{{"open", list}}).toJson(QJsonDocument::Compact).toStdString() +
           "\n";
}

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
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string name = path->string();
    if (name.size() >= sizeof(address.sun_path)) return fail("the socket path is too long");
    std::memcpy(address.sun_path, name.c_str(), name.size() + 1);

    Descriptor socket{::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)};
    if (socket.fd < 0) return fail(std::strerror(errno));
    if (::connect(socket.fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0)
        return fail(std::strerror(errno));
    timeval wait{answerWaitMs / 1000, 0};
    ::setsockopt(socket.fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof(wait));
    if (!sendAll(socket.fd, message(paths))) return fail(std::strerror(errno));
    ::shutdown(socket.fd, SHUT_WR);
    std::array<char, 8> reply{};
    std::size_t got = 0;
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

SingleInstance::SingleInstance(QObject* parent) : QObject(parent) {}

bool SingleInstance::listen() {
    const auto path = socketPath();
    if (!path) {
        kit::AppLog::note("no runtime folder: a second start will not find this one");
        return false;
    }
    const QString name = QString::fromStdString(path->string());
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(name)) {
        // A socket file left by a program that ended without closing it: nothing answers there.
        const bool stale = !handOver({});
        if (!stale || !QLocalServer::removeServer(name) || !server_->listen(name)) {
            kit::AppLog::error("could not listen for a second start at " + path->string() + ": " +
                               (stale ? server_->errorString().toStdString()
                                      : std::string("another start listens there")));
            return false;
        }
    }
    connect(server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = server_->nextPendingConnection()) take(socket);
    });
    return true;
}

void SingleInstance::take(QLocalSocket* socket) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    if (!sameUser(*socket)) {
        kit::AppLog::error("refused a hand-over from another user");
        socket->abort();
        return;
    }
    auto buffer = std::make_shared<QByteArray>();
    connect(socket, &QLocalSocket::readyRead, this, [this, socket, buffer] {
        // Never more than one byte past the limit is taken in, however much the peer sends.
        buffer->append(socket->read(messageLimit + 1 - buffer->size()));
        if (buffer->size() > messageLimit) {
            kit::AppLog::error("dropped a hand-over of more than 1 MiB");
            socket->abort();
            return;
        }
        if (!buffer->endsWith('\n')) return;
        auto paths = readMessage(*buffer);
        buffer->clear();
        if (!paths) {
            kit::AppLog::error("dropped a hand-over that was not a list of paths");
            socket->abort();
            return;
        }
        socket->write(answer.data(), static_cast<qint64>(answer.size()));
        socket->flush();
        socket->disconnectFromServer();
        emit filesHandedOver(*paths);
    });
}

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
        auto absolute = std::filesystem::absolute(arg, error);
        files.push_back(error ? arg : absolute.lexically_normal().string());
    }
    return files;
}

}  // namespace pathwright::app
