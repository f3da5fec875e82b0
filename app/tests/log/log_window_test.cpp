// SPDX-License-Identifier: GPL-3.0-or-later
#include "log/log_window.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QScrollBar>
#include <QTest>
#include <string>

#include "../look/look_application.h"
#include "../platform/fake_desktop.h"
#include "log/app_log.h"
#include "log/diagnostics.h"
#include "log/log_mail.h"
#include "log/log_text_view.h"
#include "manual_later.h"
#include "support/settings.h"
#include "testkit/temp_folder.h"

namespace pathwright::app {
namespace {

using namespace std::chrono_literals;

// Lets queued work (the text view's scroll to the end) run.
void drain() {
    // Handling one event may queue another, so a single pass might not be enough.
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

// Numbers the lines from 0 and ends each with a newline: two lines of "more" give "more 0\nmore
// 1\n".
std::string many(int lines, const std::string& word) {
    std::string out;
    for (int i = 0; i < lines; ++i) out += word + " " + std::to_string(i) + "\n";
    return out;
}

// Points the process-wide AppLog at a temporary folder and gives the window a clock turned by
// hand. The earlier folder is read in the initialiser list, before the body switches to the new
// one, so the destructor can put it back.
class LogWindowTest : public ::testing::Test {
  protected:
    LogWindowTest() : earlier_(kit::AppLog::file().parent_path()) {
        look::test::needApplication();
        kit::AppLog::useFolder(folder.path());
    }
    ~LogWindowTest() override { kit::AppLog::useFolder(earlier_); }

    LogWindow& open() {
        // The new window is built before the assignment destroys the earlier one. Tests that call
        // open() in a loop get a fresh window each round, while the log, the settings and the
        // clock carry over.
        window = std::make_unique<LogWindow>(time.later());
        window->show();
        return *window;
    }
    QString shown() const { return window->textView()->toPlainText(); }
    QAbstractButton* button(const char* name) const {
        return window->findChild<QAbstractButton*>(QString::fromLatin1(name));
    }

    testkit::TempFolder folder{"log-window", std::filesystem::temp_directory_path()};
    test::FakeDesktop desktop;
    test::ManualLater time;
    // Declared after the folder, the desktop and the clock, so it is destroyed before them.
    std::unique_ptr<LogWindow> window;

  private:
    std::filesystem::path earlier_;
};

TEST_F(LogWindowTest, ShowsNothingBeforeTheFirstCycleAndThenSaysTheLogIsEmpty) {
    open();
    EXPECT_EQ(shown(), "");
    // A step of 0 ms still runs the jobs that are due now, which gives the window its first cycle.
    time.advance(0ms);
    EXPECT_EQ(window->loadedSize(), 0);
    EXPECT_EQ(shown(), "The log is empty so far.");
}

TEST_F(LogWindowTest, NewLinesAppearOneCycleLaterAndASizeUnchangedReadsNothing) {
    kit::AppLog::note("first line");
    kit::AppLog::flush();
    open();
    time.advance(0ms);
    EXPECT_TRUE(shown().contains("first line"));

    kit::AppLog::note("second line");
    kit::AppLog::flush();
    // The cycle takes 2 s: at 1999 ms the line is still absent, and one more millisecond runs the
    // read.
    time.advance(1999ms);
    EXPECT_FALSE(shown().contains("second line"));
    time.advance(1ms);
    EXPECT_TRUE(shown().contains("second line"));

    // Same size, other bytes: not read until the size changes.
    std::string bytes = kit::AppLog::contents();
    const auto at = bytes.find("second");
    bytes.replace(at, 6, "SECOND");
    testkit::writeFile(kit::AppLog::file(), bytes);
    time.advance(2000ms);
    EXPECT_TRUE(shown().contains("second line"));
    EXPECT_FALSE(shown().contains("SECOND"));
}

TEST_F(LogWindowTest, TheFactsNameTheBuildThisComputerAndNoGpsYet) {
    open();
    auto labels = window->findChildren<QLabel*>();
    // Compares the whole text of a label, so the separators and the order count as well as the
    // words.
    auto has = [&](const QString& text) {
        return std::any_of(labels.begin(), labels.end(),
                           [&](QLabel* l) { return l->text() == text; });
    };
    EXPECT_TRUE(
        has(QString::fromStdString(kit::Diagnostics::versionText() + " \u00b7 built " +
                                   kit::Diagnostics::builtText() + " \u00b7 GPL-3.0-or-later")));
    EXPECT_TRUE(has(QString::fromStdString(kit::Diagnostics::systemText() + " \u00b7 " +
                                           kit::Diagnostics::machineText())));
    EXPECT_TRUE(has("none seen yet"));
}

TEST_F(LogWindowTest, CopyPutsTheHeaderABlankLineAndTheLogAndSaysCopiedForItsOwnTime) {
    kit::AppLog::note("a line to copy");
    open();
    time.advance(0ms);
    QAbstractButton* copy = button("copy");
    ASSERT_NE(copy, nullptr);
    QTest::mouseClick(copy, Qt::LeftButton);
    EXPECT_EQ(desktop.clipboard.toStdString(),
              kit::Diagnostics::header() + "\n\n" + kit::AppLog::contents());
    EXPECT_EQ(copy->text(), "COPIED \u2713");
    const QImage green = copy->grab().toImage();
    // name() gives #rrggbb, which brings the float colour to the 8 bits per channel that a pixel's
    // name has.
    EXPECT_EQ(green.pixelColor(3, 3).name(), QColor::fromRgbF(0.24f, 0.52f, 0.27f).name());

    time.advance(1000ms);
    // A second click while COPIED shows does not extend it: 1000 + 799 = 1799 ms is still copied,
    // and the next millisecond ends it.
    QTest::mouseClick(copy, Qt::LeftButton);
    time.advance(799ms);
    EXPECT_TRUE(window->copied());
    time.advance(1ms);  // 1.8 s after the first click
    EXPECT_FALSE(window->copied());
    EXPECT_EQ(copy->text(), "COPY");
}

TEST_F(LogWindowTest, ShowInFileManagerShowsTheLogFileWithEveryQueuedLineInIt) {
    open();
    // Noted after the window opened and not flushed, so the line may still be queued when the
    // click comes.
    kit::AppLog::note("written just before");
    QTest::mouseClick(button("show"), Qt::LeftButton);
    ASSERT_EQ(desktop.shown.size(), 1u);
    EXPECT_EQ(desktop.shown[0], QStringList{QString::fromStdString(kit::AppLog::file().string())});
    EXPECT_NE(kit::AppLog::contents().find("written just before"), std::string::npos);
}

// The mail goes to the setting's address, else to support at the product's site; the window
// names it before anything is sent.
TEST_F(LogWindowTest, TheWindowSaysWhereTheMailGoesBeforeItIsSent) {
    struct Case {
        std::optional<std::string> setting;
        std::string address;
    };
    const std::vector<Case> cases{
        {std::nullopt, "support@pathwright.app"},
        {"", "support@pathwright.app"},
        {"help@example.org", "help@example.org"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting.value_or("no setting"));
        // An optional holding an empty text still counts as set, so the second case stores ""
        // where the first removes the key. Both must end at the default address.
        if (c.setting)
            kit::Settings::shared().set<std::string>(kit::LogMail::addressKey, *c.setting);
        else
            kit::Settings::shared().remove(kit::LogMail::addressKey);
        EXPECT_EQ(kit::LogMail::supportAddress(), c.address);
        open();
        auto* to = window->findChild<QLabel*>("mailTo");
        ASSERT_NE(to, nullptr);
        // The commas on both sides mark where the address starts and ends, so a longer one that
        // contains it does not match.
        EXPECT_TRUE(to->text().contains(QString::fromStdString(", to " + c.address + ",")))
            << to->text().toStdString();
        EXPECT_TRUE(button("email")->toolTip().contains(QString::fromStdString(c.address)));
        // Nothing has been clicked yet, so no link may have reached the desktop.
        EXPECT_TRUE(desktop.opened.empty());
    }
    // The settings are shared, so the key must not stay behind for other tests.
    kit::Settings::shared().remove(kit::LogMail::addressKey);
}

TEST_F(LogWindowTest, EmailOpensTheLinkCopiesTheLogAndLeavesANoteForEitherOutcome) {
    kit::Settings::shared().set<std::string>(kit::LogMail::addressKey, "help@example.org");
    struct Case {
        bool opens;
        const char* note;
        bool errorLine;
    };
    // The order matters: the log is not cleared between the cases, so the one that expects no
    // error line has to run before the one that writes it.
    const Case cases[] = {
        {true,
         "Your mail app should open with the log in a new message to help@example.org. The whole "
         "log is on your clipboard as well.",
         false},
        {false,
         "No mail app opened. The whole log is on your clipboard: paste it into an email to "
         "help@example.org.",
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.opens ? "a mail app opens" : "no mail app");
        desktop.answer = c.opens;
        // The desktop outlives each window, so the link of the case before is dropped to keep the
        // count at one.
        desktop.opened.clear();
        open();
        time.advance(0ms);
        QTest::mouseClick(button("email"), Qt::LeftButton);
        ASSERT_EQ(desktop.opened.size(), 1u);
        const std::string link = desktop.opened[0].toEncoded().toStdString();
        // Searching backwards from position 0 can match only at the very start, so this is a
        // starts-with test. %E2%80%94 is an em dash in UTF-8.
        EXPECT_EQ(link.rfind(
                      "mailto:help@example.org?subject=Pathwright%20log%20%E2%80%94%20Linux%20", 0),
                  0u)
            << link;
        EXPECT_LE(link.size(), kit::LogMail::linkLimit);
        EXPECT_TRUE(
            desktop.clipboard.startsWith(QString::fromStdString(kit::Diagnostics::header())));
        ASSERT_TRUE(window->mailNote());
        EXPECT_EQ(*window->mailNote(), c.note);
        auto* note = window->findChild<QLabel*>("mailNote");
        EXPECT_TRUE(note->isVisible());
        EXPECT_EQ(note->text(), c.note);

        // Read after the click, because the click itself writes the lines looked for below.
        const std::string log = kit::AppLog::contents();
        // The line gives the length of the encoded link, in which a percent escape counts as three
        // characters.
        EXPECT_NE(log.find("opening an email with the log (" + std::to_string(link.size()) +
                           " characters of link)"),
                  std::string::npos);
        EXPECT_EQ(
            log.find("no mail app opened the email with the log; the log is on the clipboard") !=
                std::string::npos,
            c.errorLine);
    }
    kit::Settings::shared().remove(kit::LogMail::addressKey);
}

// The text view alone: when a new text is put in, and where the reader stays.
struct WithApplication {
    WithApplication() { look::test::needApplication(); }
};

// Bases are built in the order listed and before the members, so WithApplication has made the
// application by the time view, a widget, is constructed.
class LogTextViewTest : public ::testing::Test, WithApplication {
  protected:
    LogTextViewTest() {
        view.resize(400, 200);
        view.show();
        view.setLogText(many(300, "line"));
        drain();
    }
    LogTextView view;
};

TEST_F(LogTextViewTest, ATextOfTheShownLengthIsNotPutIn) {
    const std::string same(many(300, "line").size(), 'x');
    view.setLogText(same);
    EXPECT_TRUE(view.toPlainText().startsWith("line 0"));
}

TEST_F(LogTextViewTest, TheReaderAtTheEndFollowsAndOneScrolledUpStaysPut) {
    struct Case {
        const char* name;
        bool scrolledUp;
        std::string next;
    };
    const Case cases[] = {
        {"at the end, the log grows", false, many(300, "line") + many(50, "more")},
        {"at the end, the log rotated", false, many(320, "rotated")},
        {"scrolled up, the log grows", true, many(300, "line") + many(50, "more")},
        {"scrolled up, the log rotated", true, many(320, "rotated")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Emptied first so that the next text is put in anew. In the first round the view already
        // shows a text of that length and would ignore it.
        view.setLogText("");
        view.setLogText(many(300, "line"));
        drain();
        QScrollBar* bar = view.verticalScrollBar();
        ASSERT_EQ(bar->value(), bar->maximum());
        // The position must still be 5 after the update, even when a rotation has put other lines
        // there.
        if (c.scrolledUp) bar->setValue(5);
        view.setLogText(c.next);
        drain();
        EXPECT_EQ(view.toPlainText().toStdString(), c.next);
        if (c.scrolledUp)
            EXPECT_EQ(bar->value(), 5);
        else
            EXPECT_EQ(bar->value(), bar->maximum());
    }
}

}  // namespace
}  // namespace pathwright::app
