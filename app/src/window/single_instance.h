// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QStringList>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QSocketNotifier;

namespace pathwright::app {

/// One program per user, since two would fight over one unit: the first start listens on a
/// socket in $XDG_RUNTIME_DIR, and a later start hands its files to it there and ends.
class SingleInstance : public QObject {
    Q_OBJECT
  public:
    /// A hand-over longer than this is not ours and is dropped.
    static constexpr qint64 messageLimit = 1 << 20;

    /// The socket's path: $XDG_RUNTIME_DIR/pathwright.socket; none without a runtime folder.
    static std::optional<std::filesystem::path> socketPath();

    /// Hands the absolute paths to a running program and waits for its answer; false when none
    /// listens (or it did not answer), so this start is the first.
    static bool handOver(const std::vector<std::string>& paths, std::string* why = nullptr);

    /// The message a hand-over sends, and its reading (nothing for a message not of that form).
    static std::string message(const std::vector<std::string>& paths);
    static std::optional<QStringList> readMessage(const QByteArray& bytes);

    explicit SingleInstance(QObject* parent = nullptr);
    /// Stops listening and takes the socket file away.
    ~SingleInstance() override;

    /// Starts listening, putting aside a socket file no program answers on; false (with the
    /// reason logged) when it cannot, and the program then runs alone without listening.
    bool listen();

  signals:
    /// Paths another start handed over, in its order (possibly none: it only asks to be shown).
    void filesHandedOver(const QStringList& paths);

  private:
    class Peer;
    bool bind(const std::filesystem::path& path);
    void accept();
    void read(Peer* peer);

    int listening_ = -1;
    QSocketNotifier* listener_ = nullptr;
    std::filesystem::path bound_;
};

/// The arguments that name files: the options of Qt's own and their values left out, relative
/// paths made absolute against the working folder.
std::vector<std::string> fileArguments(const std::vector<std::string>& args);

}  // namespace pathwright::app
