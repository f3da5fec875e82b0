// SPDX-License-Identifier: GPL-3.0-or-later
#include "testkit/tile_server.h"

#include <QBuffer>
#include <QImage>
#include <QPointer>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>

namespace pathwright::testkit {
namespace {

// Serves generated tile pictures over loopback HTTP, driven by socket signals on the owner's event
// loop. A new connection goes to take(), which gathers bytes until the blank line ending the
// headers, records the request and calls answer() at once or after the delay. Each connection is
// closed after its reply. A socket's entry in buffers_ marks it as still connected, and its "open"
// property marks a request still unanswered; the counters rest on both.
QByteArray png(QColor colour, int side) {
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QByteArray response(int status, const QByteArray& type, const QByteArray& body) {
    const QByteArray reason = status == 200 ? "OK" : status == 404 ? "Not Found" : "Server Error";
    return "HTTP/1.1 " + QByteArray::number(status) + " " + reason + "\r\nContent-Type: " + type +
           "\r\nContent-Length: " + QByteArray::number(body.size()) +
           "\r\nCache-Control: max-age=86400\r\nConnection: close\r\n\r\n" + body;
}

}  // namespace

TileServer::TileServer(int requestLimit, int lifetimeMs)
    : server_(new QTcpServer(this)), requestLimit_(requestLimit) {
    // Port 0 lets the system pick a free port, so servers can run side by side; port() reads the
    // choice.
    server_->listen(QHostAddress::LocalHost, 0);
    connect(server_, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = server_->nextPendingConnection()) take(socket);
    });
    lifetime_.setSingleShot(true);
    connect(&lifetime_, &QTimer::timeout, this, &TileServer::stop);
    lifetime_.start(lifetimeMs);
}

TileServer::~TileServer() { stop(); }

quint16 TileServer::port() const { return server_->serverPort(); }

QString TileServer::urlTemplate(bool ratio) const {
    return QStringLiteral("http://127.0.0.1:%1/{z}/{x}/{y}%2.png")
        .arg(port())
        .arg(ratio ? QStringLiteral("{r}") : QString());
}

// Signals are cut before abort(), whose disconnected signal would otherwise count these requests
// as abandoned. keys() returns a copy, and a second call finds nothing to do.
void TileServer::stop() {
    server_->close();
    for (QTcpSocket* socket : buffers_.keys()) {
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
    buffers_.clear();
    open_ = 0;
}

int TileServer::askedFor(int z, int x, int y) const {
    int n = 0;
    for (const Request& r : requests_) n += r.z == z && r.x == x && r.y == y;
    return n;
}

void TileServer::take(QTcpSocket* socket) {
    buffers_.insert(socket, {});
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
        QByteArray& buffer = buffers_[socket];
        buffer += socket->readAll();
        // abort() can run the disconnected handler at once, which removes this buffer, so the
        // reference must not be used afterwards.
        if (buffer.size() > 16384) {
            socket->abort();
            return;
        }
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0) return;
        const QByteArray head = buffer.left(end);
        buffer.clear();
        // Checked before recording: with a limit of 2, the third tile request stops the server and
        // is not listed.
        if (int(requests_.size()) >= requestLimit_) {
            stop();
            return;
        }
        static const QRegularExpression path(
            QStringLiteral("^GET /(\\d+)/(\\d+)/(\\d+)(@2x)?\\.png HTTP"));
        // Multiline mode lets ^ and $ match at each header line, and the lazy group leaves out the
        // trailing carriage return.
        static const QRegularExpression agent(QStringLiteral("(?im)^User-Agent: *(.*?)\\r?$"));
        const QString text = QString::fromLatin1(head);
        const auto m = path.match(text);
        if (!m.hasMatch()) {
            socket->write(response(404, "text/plain", "no such tile"));
            socket->disconnectFromHost();
            return;
        }
        Request request{m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(),
                        !m.captured(4).isEmpty(), agent.match(text).captured(1)};
        requests_.push_back(request);
        mostAtOnce_ = std::max(mostAtOnce_, ++open_);
        socket->setProperty("open", true);
        if (delayMs_ <= 0) {
            answer(socket, request);
            return;
        }
        QPointer<QTcpSocket> held(socket);
        QTimer::singleShot(delayMs_, this, [this, held, request] {
            // The pointer turns null once the socket is deleted; the lookup also catches one that
            // has disconnected but still awaits deleteLater().
            if (held && buffers_.contains(held.data())) answer(held.data(), request);
        });
    });
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
        if (buffers_.remove(socket) && socket->property("open").toBool()) {
            ++abandoned_;
            --open_;
        }
        socket->deleteLater();
    });
}

void TileServer::answer(QTcpSocket* socket, const Request& request) {
    const Answer kind = answer_ ? answer_(request.z, request.x, request.y) : Answer::png;
    // A hanging request stays counted in open_ until the client leaves, which makes it abandoned,
    // or stop() clears it.
    if (kind == Answer::hang) return;
    // Cleared before closing, or the disconnected handler would count an answered request as
    // abandoned and lower open_ twice.
    socket->setProperty("open", false);
    --open_;
    const int side = request.doubled ? 512 : 256;
    switch (kind) {
        case Answer::png:
            socket->write(
                response(200, "image/png", png(colourOf(request.z, request.x, request.y), side)));
            break;
        case Answer::notFound:
            socket->write(response(404, "text/plain", "none"));
            break;
        case Answer::serverError:
            socket->write(response(500, "text/plain", "busy"));
            break;
        case Answer::junk:
            // Status and type claim a picture, so only decoding the body reveals that it is none.
            socket->write(response(200, "image/png", QByteArray(3000, '\x5a')));
            break;
        case Answer::huge:
            socket->write(response(200, "image/png", png(Qt::red, 2048)));
            break;
        case Answer::hang:
            break;
    }
    // Unlike abort(), this sends the bytes already written before closing.
    socket->disconnectFromHost();
}

}  // namespace pathwright::testkit
