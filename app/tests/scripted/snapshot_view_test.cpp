// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QLayout>
#include <memory>

#include "../look/look_application.h"
#include "../state/app_harness.h"
#include "line_store_back.h"
#include "look/theme.h"
#include "scripted/snapshot.h"
#include "testkit/temp_folder.h"
#include "testkit/xdg_home.h"

namespace pathwright::app::test {
namespace {

// Follows a still picture from its inputs to the saved file: the wait and the clock read from
// text, the picture size, the choice of root widget, and a full Snapshot::run. The SnapshotRoot
// fixture swaps the shared content factory and registers plain labels as sheets, so the chosen
// view can be told from object names. It puts the factory back and empties the sheets afterwards,
// and the drawing test resets its hook in the same way, since all of these outlive a single test.
TEST(SnapshotFrame, TheSettleWaitComesFromTheEnvironmentText) {
    struct Case {
        const char* text;
        int ms;
    };
    // No wait of its own unless asked: the picture waits for the window to settle instead.
    for (const Case c : {Case{nullptr, 0}, Case{"", 0}, Case{"0", 0}, Case{"-2", 0},
                         Case{"2.5", 2500}, Case{"letters", 0}, Case{"1.6s", 0}, Case{"nan", 0},
                         Case{"inf", 0}, Case{"1e9", 86400000}}) {
        SCOPED_TRACE(c.text ? c.text : "unset");
        // The text is in seconds, so "2.5" gives 2500 ms. Trailing letters spoil the whole text,
        // as "1.6s" shows, and negative or non-finite values give 0. A huge value is capped: "1e9"
        // becomes 86400000 ms, which is 24 hours.
        EXPECT_EQ(Snapshot::settleWait(c.text).count(), c.ms);
    }
    // Just the exact word "log" gets the smaller size; "Log" falls back to the general one because
    // case counts.
    EXPECT_EQ(Snapshot::pictureSize("log"), QSize(900, 700));
    EXPECT_EQ(Snapshot::pictureSize("history"), QSize(1300, 820));
    EXPECT_EQ(Snapshot::pictureSize("Log"), QSize(1300, 820));
}

TEST(SnapshotFrame, TheFixedClockComesFromAnISOTimeOrNone) {
    using std::chrono::system_clock;
    // 1794474000 seconds is 20769 whole days plus 9 hours after the epoch, so the result must be
    // read as UTC and not as local time.
    EXPECT_EQ(Snapshot::fixedNow("2026-11-12T09:00:00Z"), system_clock::from_time_t(1794474000));
    // The cast gives the braced list one element type, which a bare nullptr beside string literals
    // would not allow. "2026-13-40" has the shape of a date but no such month or day.
    for (const char* text : {static_cast<const char*>(nullptr), "", "yesterday", "2026-13-40"}) {
        SCOPED_TRACE(text ? text : "unset");
        EXPECT_FALSE(Snapshot::fixedNow(text));
    }
}

// Sheets registered as their features would, each a label naming itself.
class SnapshotRoot : public ::testing::Test {
  protected:
    SnapshotRoot() {
        // A QApplication has to exist before any of the labels below are made.
        look::test::needApplication();
        earlierContent_ = Snapshot::contentFactory();
        // Captures this, so the factory must not stay installed once the fixture is gone; the
        // destructor sees to that.
        Snapshot::contentFactory() = [this](AppModel&, bool isSnapshot, QWidget* parent) {
            snapshotFlag = isSnapshot;
            auto* content = new QLabel(QStringLiteral("content"), parent);
            content->setObjectName(QStringLiteral("content"));
            return content;
        };
    }
    ~SnapshotRoot() override {
        Snapshot::contentFactory() = earlierContent_;
        // Empties the whole table, not just what this test added, so the next test starts with no
        // sheets.
        Snapshot::features().sheets.clear();
    }
    void registerSheet(const std::string& name) {
        // The name is captured by copy because the stored function outlives this call.
        Snapshot::features().sheets[name] = [name](AppModel&, const Snapshot::Request&) {
            auto* sheet = new QLabel(QString::fromStdString(name));
            sheet->setObjectName(QString::fromStdString(name));
            sheet->setFixedSize(300, 200);
            return sheet;
        };
    }
    // Reads the words, builds the root view and tells what it is. A root with a name of its own is
    // reported by that name; an unnamed root is taken as the backing around a sheet and reported
    // as "ink:" plus the name of the label found inside.
    std::string drawn(const std::vector<std::string>& words) {
        AppModel& model = world.model(false);
        const auto request = Snapshot::read(words, model);
        view.reset(Snapshot::rootView(request, model));
        if (!view->objectName().isEmpty()) return view->objectName().toStdString();
        auto* sheet = view->findChild<QLabel*>();
        return sheet ? "ink:" + sheet->objectName().toStdString() : "unnamed";
    }

    AppHarness world;
    // Declared after the harness, so it is destroyed first, while the model it was built on still
    // exists.
    std::unique_ptr<QWidget> view;
    // Optional, so that a factory that never ran can be told from one that was passed false.
    std::optional<bool> snapshotFlag;

  private:
    Snapshot::ContentFactory earlierContent_;
};

TEST_F(SnapshotRoot, TheFirstRowThatFitsChoosesTheView) {
    struct Case {
        const char* name;
        std::vector<std::string> sheets;
        std::vector<std::string> words;
        std::string view;
    };
    const std::vector<std::string> all{"groupsheet", "settings",     "keepmap",
                                       "newtrip",    "tripsettings", "whatsnew"};
    // The log window wins over a requested sheet, and the group sheet wins over the state. A sheet
    // that cannot be shown falls back to the main window, either because nothing registered it or
    // because, as with "keepmap", there is no planning map to ask about.
    const Case cases[] = {
        {"nothing: the main window", all, {}, "content"},
        {"the log window, before any sheet", all, {"log", "groupsheet"}, "log"},
        {"the group sheet before the state", all, {"settings", "groupsheet"}, "ink:groupsheet"},
        {"the settings sheet", all, {"settings"}, "ink:settings"},
        {"a sheet whose feature is not there: the main window", {}, {"settings"}, "content"},
        {"keepmap without a planning map: the main window", all, {"keepmap"}, "content"},
        {"the new-trip sheet", all, {"newtrip"}, "ink:newtrip"},
        {"what's new", all, {"whatsnew"}, "ink:whatsnew"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, sheets from the row before would still be registered and the row with no
        // sheets would prove nothing.
        Snapshot::features().sheets.clear();
        for (const auto& s : c.sheets) registerSheet(s);
        EXPECT_EQ(drawn(c.words), c.view);
    }
}

TEST_F(SnapshotRoot, TheMainWindowIsMadeForAStillPicture) {
    drawn({"ready"});
    EXPECT_EQ(snapshotFlag, true);
}

TEST_F(SnapshotRoot, ASheetLiesCentredOnInk) {
    registerSheet("newtrip");
    ASSERT_EQ(drawn({"newtrip"}), "ink:newtrip");
    view->setFixedSize(1300, 820);
    view->ensurePolished();
    // The view is never shown, so its layout has to be activated by hand before the sheet gets its
    // place.
    view->layout()->activate();
    QImage image(1300, 820, QImage::Format_ARGB32);
    view->render(&image);
    const QColor ink = look::Theme::ink().toRgb();
    // Two points near opposite corners and one at x 499, a single pixel left of where the sheet
    // begins.
    for (const QPoint at : {QPoint(5, 5), QPoint(1290, 810), QPoint(499, 410)}) {
        SCOPED_TRACE(at.x());
        const QColor got = image.pixelColor(at);
        // The three channel differences are summed and may reach 3 in all, which leaves room for
        // rounding in the colours.
        EXPECT_LE(std::abs(got.red() - ink.red()) + std::abs(got.green() - ink.green()) +
                      std::abs(got.blue() - ink.blue()),
                  3);
    }
    auto* sheet = view->findChild<QLabel*>();
    // A 300 by 200 sheet centred in 1300 by 820 starts at (1300 - 300) / 2 = 500 and (820 - 200) /
    // 2 = 310.
    EXPECT_EQ(sheet->geometry(), QRect(500, 310, 300, 200));
}

}  // namespace
}  // namespace pathwright::app::test

namespace pathwright::app::test {
namespace {

TEST(SnapshotDraw, ThePictureWaitsForDrawingStillUnderWay) {
    LineStoreBack linesBack;
    look::test::needApplication();
    testkit::TempFolder folder("snapshot-draw", std::filesystem::temp_directory_path());
    testkit::Environment environment;
    // With no fixed wait, the picture can only be held back by the drawing hook.
    environment.put("PATHWRIGHT_SNAPSHOT_WAIT", "0");
    int looks = 0;
    // Reports drawing under way for the first three calls and finished from the fourth on.
    Snapshot::features().drawing = [&] { return ++looks < 4; };
    const auto picture = folder.path() / "log.png";
    const int status = Snapshot::run({picture.string(), "log"});
    // The hook refers to the local counter, so it is removed before the test ends.
    Snapshot::features().drawing = nullptr;
    EXPECT_EQ(status, 0);
    // At least four looks means the run kept asking until drawing was over; asking again after
    // that is allowed.
    EXPECT_GE(looks, 4);
    const QImage drawn(QString::fromStdString(picture.string()));
    EXPECT_EQ(drawn.size(), QSize(900, 700));
}

}  // namespace
}  // namespace pathwright::app::test
