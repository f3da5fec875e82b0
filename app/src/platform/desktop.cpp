// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/desktop.h"

#include <QClipboard>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGuiApplication>

namespace pathwright::app {
namespace {

// Carries the program's desktop requests to Qt and, for showing files, to the session bus first.
// Callers go through current(), which reads this pointer on each call and otherwise returns one
// system object made on first use, so use() takes effect from the next call. The pointer owns
// nothing: a replacement has to outlive its time in use.
Desktop* replacement = nullptr;

}  // namespace

Desktop& Desktop::current() {
    static SystemDesktop system;
    return replacement ? *replacement : system;
}

void Desktop::use(Desktop* desktop) { replacement = desktop; }

bool SystemDesktop::openUrl(const QUrl& url) { return QDesktopServices::openUrl(url); }

bool SystemDesktop::showFiles(const QStringList& paths) {
    if (paths.isEmpty()) return false;
    QStringList uris;
    for (const auto& path : paths) uris << QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
            "org.freedesktop.FileManager1", "ShowItems");
        call << uris << QString();
        // A file manager answers at once or is started by the bus; a hung one must not freeze us.
        const QDBusMessage reply = bus.call(call, QDBus::Block, 3000);
        // An error reply, a timeout included, falls through to opening the first path's folder.
        if (reply.type() == QDBusMessage::ReplyMessage) return true;
    }
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(paths.front()).absolutePath()));
}

void SystemDesktop::setClipboardText(const QString& text) {
    if (auto* clipboard = QGuiApplication::clipboard()) clipboard->setText(text);
}

}  // namespace pathwright::app
