// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

namespace pathwright::app {

/// One question to the user about files: what may be picked and how the dialog reads.
struct FileRequest {
    enum class Kind {
        /// Any number of files and folders together (the list to send, the history).
        filesAndFolders,
        /// One file or one folder; a map bundle folder is taken whole, not entered.
        fileOrFolder,
        /// One folder to write into.
        folder,
        /// A new file's path.
        save,
    };
    Kind kind = Kind::filesAndFolders;
    QString title;
    /// A sentence above the file list; empty: none.
    QString message;
    /// The accept button's label; empty: the dialog's own.
    QString acceptLabel;
    /// Where the dialog starts.
    QString directory;
    /// The suggested name of a new file (save).
    QString fileName;
    /// Qt name filters ("GPX files (*.gpx)"); empty: every file.
    QStringList nameFilters;
};

/// The file dialogs the program asks through. The answer comes later, on the main thread: the
/// chosen absolute paths, or an empty list when the user cancelled. One object for the process;
/// tests put a fake in its place.
class FileDialogs {
  public:
    using Answer = std::function<void(const QStringList& paths)>;
    virtual ~FileDialogs() = default;

    virtual void ask(const FileRequest& request, Answer answer) = 0;

    /// The dialogs in use: the system's unless a test put its own.
    static FileDialogs& current();
    /// Puts `dialogs` in place of the system's until called again; nullptr goes back to it.
    static void use(FileDialogs* dialogs);
};

/// A folder that a file manager shows as one map: a .gmap or .gmapi bundle (any letter case).
bool isMapBundle(const QString& path);

/// Qt's own (non-native) QFileDialog, window-modal on the active window, so one dialog can take
/// files and folders together.
class SystemFileDialogs : public FileDialogs {
  public:
    void ask(const FileRequest& request, Answer answer) override;
};

}  // namespace pathwright::app
