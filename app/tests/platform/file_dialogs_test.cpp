// SPDX-License-Identifier: GPL-3.0-or-later
// The open dialogs as a person uses them: a map bundle, which is a folder, is taken as one item
// when it is double-clicked or opened, as the file manager shows it; other folders are entered.
#include "platform/file_dialogs.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <fstream>
#include <optional>

#include "../look/look_application.h"
#include "testkit/temp_folder.h"

namespace pathwright::app::test {
namespace {

namespace fs = std::filesystem;

enum class Act { doubleClick, open };

struct Case {
    const char* name;
    FileRequest::Kind kind;
    std::vector<const char*> picked;  ///< clicked in this order (with Ctrl after the first)
    Act act;
    /// The answer, relative to the folder; none: the dialog is still open.
    std::optional<std::vector<const char*>> answer;
    const char* enteredFolder = nullptr;  ///< where the dialog is after the act
};

QFileDialog* openDialog() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QFileDialog*>(widget); dialog && dialog->isVisible())
            return dialog;
    return nullptr;
}

QModelIndex rowNamed(QAbstractItemView* view, const QString& name) {
    const QModelIndex root = view->rootIndex();
    for (int row = 0; row < view->model()->rowCount(root); ++row) {
        const QModelIndex index = view->model()->index(row, 0, root);
        if (index.data().toString() == name) return index;
    }
    return {};
}

TEST(FileDialogs, AMapBundleIsTakenAsOneItemAndOtherFoldersAreEntered) {
    look::test::needApplication();
    const testkit::TempFolder temp("pw-file-dialogs");
    const fs::path folder = temp.path();
    for (const char* bundle : {"Africa.gmap", "Roamveld.GMAPI"}) {
        fs::create_directories(folder / bundle / "Product1");
        std::ofstream(folder / bundle / "Info.xml") << "<MapProduct/>";
    }
    fs::create_directories(folder / "Plain");
    std::ofstream(folder / "walk.gpx") << "<gpx/>";
    using Kind = FileRequest::Kind;
    const Case cases[] = {
        {"a .gmap double-clicked",
         Kind::fileOrFolder,
         {"Africa.gmap"},
         Act::doubleClick,
         std::vector{"Africa.gmap"}},
        {"a .gmapi in capitals opened",
         Kind::fileOrFolder,
         {"Roamveld.GMAPI"},
         Act::open,
         std::vector{"Roamveld.GMAPI"}},
        {"a bundle and a file together",
         Kind::filesAndFolders,
         {"Africa.gmap", "walk.gpx"},
         Act::open,
         std::vector{"Africa.gmap", "walk.gpx"}},
        {"a file opened", Kind::filesAndFolders, {"walk.gpx"}, Act::open, std::vector{"walk.gpx"}},
        {"a plain folder is entered",
         Kind::fileOrFolder,
         {"Plain"},
         Act::doubleClick,
         std::nullopt,
         "Plain"},
        {"a folder to write into goes into a bundle",
         Kind::folder,
         {"Africa.gmap"},
         Act::doubleClick,
         std::nullopt,
         "Africa.gmap"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SystemFileDialogs dialogs;
        FileRequest request;
        request.kind = c.kind;
        request.directory = QString::fromStdString(folder.string());
        std::optional<QStringList> answer;
        dialogs.ask(request, [&](const QStringList& paths) { answer = paths; });
        // Closed, the dialog deletes itself.
        const QPointer<QFileDialog> dialog = openDialog();
        ASSERT_TRUE(dialog);
        // The view the dialog shows, its list or its details.
        QAbstractItemView* view = nullptr;
        for (auto* shown : dialog->findChildren<QAbstractItemView*>())
            if (shown->isVisible() && (shown->objectName() == QLatin1String("listView") ||
                                       shown->objectName() == QLatin1String("treeView")))
                view = shown;
        ASSERT_TRUE(view);
        // The folder is listed off the main thread.
        ASSERT_TRUE(QTest::qWaitFor([&] {
            return std::all_of(c.picked.begin(), c.picked.end(),
                               [&](const char* name) { return rowNamed(view, name).isValid(); });
        }));
        for (std::size_t i = 0; i < c.picked.size(); ++i) {
            const QModelIndex index = rowNamed(view, c.picked[i]);
            ASSERT_TRUE(index.isValid()) << c.picked[i];
            const QPoint at = view->visualRect(index).center();
            if (c.act == Act::doubleClick) {
                // A person's double click: a click, then the second press that doubles it.
                QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
                QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
            } else {
                QTest::mouseClick(view->viewport(), Qt::LeftButton,
                                  i == 0 ? Qt::KeyboardModifiers() : Qt::ControlModifier, at);
            }
        }
        if (c.act == Act::open) {
            auto* buttons = dialog->findChild<QDialogButtonBox*>();
            ASSERT_TRUE(buttons);
            QPushButton* open = buttons->button(QDialogButtonBox::Open);
            ASSERT_TRUE(open);
            QTest::mouseClick(open, Qt::LeftButton);
        }
        QCoreApplication::processEvents();
        if (c.answer) {
            ASSERT_TRUE(answer);
            QStringList wanted;
            for (const char* name : *c.answer)
                wanted << QString::fromStdString((folder / name).string());
            QStringList got = *answer;
            got.sort();
            wanted.sort();
            EXPECT_EQ(got, wanted);
            EXPECT_FALSE(openDialog());
        } else {
            EXPECT_FALSE(answer);
            ASSERT_TRUE(openDialog());
            EXPECT_EQ(fs::path(dialog->directory().absolutePath().toStdString()),
                      folder / c.enteredFolder);
            dialog->reject();
            QCoreApplication::processEvents();
            ASSERT_TRUE(answer);
            EXPECT_TRUE(answer->isEmpty());
        }
        // The bundles are as they were: a dialog never writes.
        EXPECT_TRUE(fs::is_regular_file(folder / "Africa.gmap" / "Info.xml"));
    }
}

}  // namespace
}  // namespace pathwright::app::test
