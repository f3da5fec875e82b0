// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <functional>
#include <memory>

namespace pathwright::app {

/// Whether the computer is online, for the window: the web map needs the network, so offline it
/// draws the map itself. Main thread only.
class NetworkWatch : public QObject {
    Q_OBJECT

  public:
    /// Where the news of the network comes from: Qt's network information in the program.
    class Source {
      public:
        virtual ~Source() = default;
        /// Starts listening; `changed` hears each new state on the main thread. False when
        /// there is nothing to listen to here.
        virtual bool start(std::function<void(bool online)> changed) = 0;
    };

    explicit NetworkWatch(std::unique_ptr<Source> source, QObject* parent = nullptr);
    ~NetworkWatch() override;

    /// The process's watch, over Qt's network information; made on first use.
    static NetworkWatch& shared();
    /// The system's source, over QNetworkInformation.
    static std::unique_ptr<Source> systemSource();

    bool online() const { return online_; }
    /// Sets the state as news of the network would (a still picture of the offline window).
    void setOnline(bool online) { update(online); }
    /// Starts listening; only the first call does anything. Without a source the computer
    /// counts as online.
    void start();
    bool started() const { return started_; }

  signals:
    void onlineChanged(bool online);

  private:
    void update(bool online);

    std::unique_ptr<Source> source_;
    bool online_ = true;
    bool started_ = false;
};

}  // namespace pathwright::app
