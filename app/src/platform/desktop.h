// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

namespace pathwright::app {

/// What the program asks of the desktop around it: open a link or folder, show files in the file
/// manager, put text on the clipboard. One object for the process; tests put a fake in its place.
class Desktop {
  public:
    virtual ~Desktop() = default;

    /// Hands the URL (a web page, a mailto: link, a folder) to the desktop's handler; false when
    /// none took it.
    virtual bool openUrl(const QUrl& url) = 0;
    /// Shows the files selected in a file manager window; the folder of the first when no file
    /// manager offers that. False when nothing took the request.
    virtual bool showFiles(const QStringList& paths) = 0;
    /// Replaces the clipboard's contents with the text.
    virtual void setClipboardText(const QString& text) = 0;

    /// The desktop in use: the system's unless a test put its own.
    static Desktop& current();
    /// Puts `desktop` in place of the system's until called again; nullptr goes back to it.
    static void use(Desktop* desktop);
};

/// The system's desktop: QDesktopServices, the file manager over D-Bus
/// (org.freedesktop.FileManager1.ShowItems) and the application clipboard.
class SystemDesktop : public Desktop {
  public:
    bool openUrl(const QUrl& url) override;
    bool showFiles(const QStringList& paths) override;
    void setClipboardText(const QString& text) override;
};

}  // namespace pathwright::app
