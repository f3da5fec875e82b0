// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QHash>
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <vector>

class QTcpServer;
class QTcpSocket;

namespace pathwright::testkit {

/// A tile server on 127.0.0.1 for the tests of the web map, on the thread that makes it: it
/// answers "/{z}/{x}/{y}.png" and "/{z}/{x}/{y}@2x.png" with one-colour PNGs whose colour names
/// the tile, and can delay, fail, answer 404, send junk or a picture too large. It counts what
/// it is asked and stops by itself after `requestLimit` requests or `lifetimeMs`.
class TileServer : public QObject {
    Q_OBJECT

  public:
    enum class Answer { png, notFound, serverError, junk, huge, hang };

    struct Request {
        int z = 0, x = 0, y = 0;
        bool doubled = false;
        QString userAgent;
    };

    explicit TileServer(int requestLimit = 5000, int lifetimeMs = 60000);
    ~TileServer() override;

    /// "http://127.0.0.1:<port>/{z}/{x}/{y}.png", with "{r}" before ".png" when asked.
    QString urlTemplate(bool ratio = false) const;
    quint16 port() const;
    void stop();

    /// The colour of tile z/x/y's picture.
    static QColor colourOf(int z, int x, int y) { return QColor(z * 10, x & 255, y & 255); }

    void setAnswer(std::function<Answer(int z, int x, int y)> answer) {
        answer_ = std::move(answer);
    }
    /// Answers after this many milliseconds.
    void setDelayMs(int ms) { delayMs_ = ms; }

    const std::vector<Request>& requests() const { return requests_; }
    int askedFor(int z, int x, int y) const;
    /// Most requests open at once, and requests given up by the client before their answer.
    int mostAtOnce() const { return mostAtOnce_; }
    int abandoned() const { return abandoned_; }
    int open() const { return open_; }

  private:
    void take(QTcpSocket* socket);
    void answer(QTcpSocket* socket, const Request& request);

    QTcpServer* server_;
    QTimer lifetime_;
    int requestLimit_;
    std::function<Answer(int, int, int)> answer_;
    int delayMs_ = 0;
    std::vector<Request> requests_;
    int open_ = 0, mostAtOnce_ = 0, abandoned_ = 0;
    QHash<QTcpSocket*, QByteArray> buffers_;
};

}  // namespace pathwright::testkit
