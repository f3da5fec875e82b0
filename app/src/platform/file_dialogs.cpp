// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/file_dialogs.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QListView>
#include <QTreeView>
#include <algorithm>
#include <memory>

namespace pathwright::app {
namespace {

// Asks the user for files through Qt's own dialog, changed so that a map bundle folder can be the
// answer. ask() has makeDialog() set up a dialog for the kind of request, connects the caller's
// answer to it and returns while the dialog is still open. The dialog reports its choice through
// filesSelected before it finishes, and ask() relies on that order to tell a choice from a cancel.
// This pointer, when set, stands in for the system's dialogs and is not owned.
FileDialogs* replacementDialogs = nullptr;

// A file manager shows a map bundle as one item; this dialog takes it as one, opened or
// double-clicked, instead of going into it.
class BundleDialog : public QFileDialog {
  public:
    BundleDialog(QWidget* parent, const QString& title, const QString& directory)
        : QFileDialog(parent, title, directory) {
        // The signal comes when the dialog is already inside the folder, so it steps back to the
        // parent before the bundle is given as the answer. The flag is read at that moment because
        // it is set only after construction.
        connect(this, &QFileDialog::directoryEntered, this, [this](const QString& path) {
            if (!takesBundles_ || !isMapBundle(path)) return;
            setDirectory(QFileInfo(path).absolutePath());
            take({QFileInfo(path).absoluteFilePath()});
        });
    }
    void setTakesBundles(bool on) { takesBundles_ = on; }

    // With one bundle or more among the choices, and otherwise only files or bundles, the list is
    // answered here, since QFileDialog would go into a folder in this mode. "a.gpx" with "b.gmap"
    // is taken at once; add a plain folder, or leave the bundle out, and QFileDialog decides.
    void accept() override {
        const QStringList chosen = selectedFiles();
        const auto fileOrBundle = [](const QString& path) {
            const QFileInfo info(path);
            return info.isFile() || isMapBundle(path);
        };
        if (takesBundles_ && std::any_of(chosen.begin(), chosen.end(), isMapBundle) &&
            std::all_of(chosen.begin(), chosen.end(), fileOrBundle)) {
            take(chosen);
            return;
        }
        QFileDialog::accept();
    }

  private:
    // Calls QDialog's accept, not QFileDialog's, which would look at the paths again. The signal
    // has to go first: ask() counts a dialog that finishes without it as cancelled.
    void take(const QStringList& paths) {
        emit filesSelected(paths);
        QDialog::accept();
    }

    bool takesBundles_ = false;
};

QFileDialog* makeDialog(const FileRequest& request) {
    auto* dialog = new BundleDialog(QApplication::activeWindow(), request.title, request.directory);
    // Only the two kinds that mix files and folders treat a bundle as an item; for a folder to
    // write into, it stays an ordinary folder.
    dialog->setTakesBundles(request.kind == FileRequest::Kind::filesAndFolders ||
                            request.kind == FileRequest::Kind::fileOrFolder);
    dialog->setOption(QFileDialog::DontUseNativeDialog, true);
    // Closing frees the dialog, so nobody has to keep or delete the pointer returned here.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    if (!request.nameFilters.isEmpty()) dialog->setNameFilters(request.nameFilters);
    if (!request.acceptLabel.isEmpty())
        dialog->setLabelText(QFileDialog::Accept, request.acceptLabel);
    // The dialog has no room for a sentence of its own: it reads in the title bar.
    if (request.title.isEmpty()) dialog->setWindowTitle(request.message);
    switch (request.kind) {
        case FileRequest::Kind::filesAndFolders:
        case FileRequest::Kind::fileOrFolder: {
            dialog->setFileMode(QFileDialog::ExistingFiles);
            // QFileDialog has no mode for files and folders together: its views take both once
            // their selection is opened up, and the accept button returns what is selected.
            const auto mode = request.kind == FileRequest::Kind::filesAndFolders
                                  ? QAbstractItemView::ExtendedSelection
                                  : QAbstractItemView::SingleSelection;
            for (auto* view : dialog->findChildren<QListView*>("listView"))
                view->setSelectionMode(mode);
            for (auto* view : dialog->findChildren<QTreeView*>()) view->setSelectionMode(mode);
            break;
        }
        case FileRequest::Kind::folder:
            dialog->setFileMode(QFileDialog::Directory);
            dialog->setOption(QFileDialog::ShowDirsOnly, true);
            break;
        case FileRequest::Kind::save:
            dialog->setAcceptMode(QFileDialog::AcceptSave);
            dialog->setFileMode(QFileDialog::AnyFile);
            if (!request.fileName.isEmpty()) dialog->selectFile(request.fileName);
            break;
    }
    return dialog;
}

}  // namespace

// The suffix is what follows the last dot, in lower case: a folder "Alps.v2.GMAP" gives "gmap" and
// counts, a regular file of that name does not.
bool isMapBundle(const QString& path) {
    const QFileInfo info(path);
    const QString suffix = info.suffix().toLower();
    return info.isDir() && (suffix == QLatin1String("gmap") || suffix == QLatin1String("gmapi"));
}

FileDialogs& FileDialogs::current() {
    static SystemFileDialogs system;
    return replacementDialogs ? *replacementDialogs : system;
}

void FileDialogs::use(FileDialogs* dialogs) { replacementDialogs = dialogs; }

void SystemFileDialogs::ask(const FileRequest& request, Answer answer) {
    QFileDialog* dialog = makeDialog(request);
    // Answered once: accepted with the chosen paths, or cancelled (closed any way) with none.
    auto given = std::make_shared<bool>(false);
    QObject::connect(dialog, &QFileDialog::filesSelected, dialog,
                     [given, answer](const QStringList& paths) {
                         *given = true;
                         answer(paths);
                     });
    // Finishing follows an accepted choice too, so the shared flag keeps the empty answer for
    // dialogs that gave none.
    QObject::connect(dialog, &QDialog::finished, dialog, [given, answer](int) {
        if (!*given) answer({});
        *given = true;
    });
    dialog->open();
}

}  // namespace pathwright::app
