// SPDX-License-Identifier: GPL-3.0-or-later
#include "scripted/snapshot.h"

#include <unistd.h>

#include <QApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QGridLayout>
#include <QImage>
#include <QPainter>
#include <QSaveFile>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <memory>

#include "cli/cli.h"
#include "finder/drive_finder.h"
#include "finder/usb_owner.h"
#include "lines/line_store.h"
#include "log/app_log.h"
#include "log/log_window.h"
#include "look/motion.h"
#include "look/theme.h"
#include "platform/system_events.h"
#include "platform/timers.h"
#include "service/device_service.h"
#include "state/app_model.h"
#include "state/planner/planner.h"
#include "state/send_list.h"
#include "support/settings.h"
#include "support/uuid.h"
#include "window/main_window.h"

namespace pathwright::app::Snapshot {
namespace {

// The picture waits this long at most for work still under way before it gives up.
constexpr std::chrono::seconds drawingLimit{60};

std::filesystem::path scratchFolder(std::string_view kind) {
    return std::filesystem::temp_directory_path() /
           ("pathwright-snapshot-" + std::string(kind) + "-" + kit::Uuid::random().text());
}

// A sheet lies centred at its own size on a field of ink, as the window shows it over itself.
class InkBackdrop : public QWidget {
  public:
    InkBackdrop(QWidget* sheet, QWidget* parent) : QWidget(parent) {
        auto* layout = new QGridLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        sheet->setParent(this);
        layout->addWidget(sheet, 0, 0, Qt::AlignCenter);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), look::Theme::ink());
    }
};

void runLoopFor(std::chrono::milliseconds span) {
    QEventLoop turn;
    QTimer::singleShot(span, &turn, &QEventLoop::quit);
    turn.exec();
}

bool drawingPending() {
    const auto& drawing = features().drawing;
    return drawing && drawing();
}

// Until the app state and the window have finished what the set-up handed them (files, legs,
// tiles), then any wait the caller asked for: no picture catches a half-drawn state, and none
// waits on a clock it does not need.
void settleDrawing(AppModel& model, std::chrono::milliseconds extra) {
    const auto settled = [&] {
        return model.sendList().filesOpening() == 0 && !model.planner().state().planWorking &&
               !drawingPending();
    };
    const auto settle = [&] {
        try {
            ScriptedRun::settle(model, settled, "the window to be drawn",
                                ScriptedRun::Pace{std::chrono::milliseconds(20), drawingLimit});
        } catch (const ScriptedRun::TimedOut&) {
            kit::AppLog::note("snapshot: drawing still under way after 60 s; drawn as it stands");
        }
    };
    settle();
    if (extra.count() > 0) {
        runLoopFor(extra);
        settle();
    }
}

// Offscreen at one pixel per point, whatever the caller's display and scale settings say.
void offscreenPlatform() {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    for (const char* name :
         {"QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS", "QT_SCALE_FACTOR_ROUNDING_POLICY"})
        qunsetenv(name);
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
}

}  // namespace

std::optional<std::chrono::system_clock::time_point> fixedNow(const char* text) {
    if (!text) return std::nullopt;
    const QDateTime at = QDateTime::fromString(QString::fromUtf8(text), Qt::ISODate);
    if (!at.isValid()) return std::nullopt;
    return std::chrono::system_clock::time_point(std::chrono::milliseconds(at.toMSecsSinceEpoch()));
}

namespace {

int draw(const std::string& out, const std::vector<std::string>& words) {
    kit::LineStore::setDirectoryOverride(scratchFolder("lines"));
    // A settings store of its own, empty at start: the picture never reads nor writes the
    // user's choices.
    kit::Settings settings(scratchFolder("settings") / "com.pathwright.mac.json");
    QtTimers timers;
    SystemEvents events;
    AppModel::Parts parts{kit::DeviceService::shared(),
                          settings,
                          timers,
                          [now = fixedNow(std::getenv("PATHWRIGHT_SNAPSHOT_NOW"))] {
                              return now ? *now : std::chrono::system_clock::now();
                          },
                          events,
                          [] { return kit::UsbOwner::probe(); },
                          [] { return kit::DriveFinder::scan(); },
                          {},
                          static_cast<std::int32_t>(::getpid()),
                          // The history is the sample's or none: a snapshot never opens the
                          // user's own.
                          [](AppModel&) { return std::shared_ptr<kit::TrackHistory>(); }};
    auto model = std::make_unique<AppModel>(parts, false);

    const Request request = read(words, *model);
    // A slip of the finger ("tabel") must not pass for the default picture.
    const auto& known = knownStates();
    if (std::find(known.begin(), known.end(), request.state) == known.end()) {
        CLI::printError(unknownStateText(request.state));
        return 2;
    }
    // The words after a file name (a selection) name the rows its read makes.
    ScriptedRun::settle(
        *model, [&] { return model->sendList().filesOpening() == 0; }, "the files to be read");
    prepare(*model, request);

    const QSize size = pictureSize(request.state);
    QWidget frame(nullptr, Qt::FramelessWindowHint);
    frame.setAttribute(Qt::WA_DontShowOnScreen);
    frame.setFixedSize(size);
    auto* layout = new QGridLayout(&frame);
    layout->setContentsMargins(0, 0, 0, 0);
    QWidget* view = rootView(request, *model);
    view->setParent(&frame);
    view->setFixedSize(size);
    layout->addWidget(view, 0, 0, Qt::AlignCenter);
    frame.show();
    settleDrawing(*model, settleWait(std::getenv("PATHWRIGHT_SNAPSHOT_WAIT")));

    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) {
        CLI::printError("the window could not be drawn into an image");
        return 1;
    }
    image.setDevicePixelRatio(1);
    image.fill(Qt::transparent);
    frame.render(&image);
    if (auto problem = writePng(image, out)) {
        CLI::printError(*problem);
        return 1;
    }
    std::cout << "wrote " << out << '\n' << std::flush;
    return 0;
}

}  // namespace

ContentFactory& contentFactory() {
    static ContentFactory factory = [](AppModel&, bool, QWidget* parent) {
        QWidget* content = makePlaceholderContent([] {});
        content->setParent(parent);
        return content;
    };
    return factory;
}

Features& features() {
    static Features table;
    return table;
}

QSize pictureSize(const std::string& state) {
    return state == "log" ? QSize(900, 700) : QSize(1300, 820);
}

std::chrono::milliseconds settleWait(const char* text) {
    constexpr std::chrono::milliseconds usual{0};
    if (!text || !*text) return usual;
    const std::string_view given(text);
    double seconds = 0;
    const auto [end, error] = std::from_chars(given.data(), given.data() + given.size(), seconds);
    if (error != std::errc() || end != given.data() + given.size() || !std::isfinite(seconds))
        return usual;
    if (seconds <= 0) return std::chrono::milliseconds(0);
    // A day at most: anything longer is a slip of the finger, not a wait anyone means.
    return std::chrono::milliseconds(static_cast<std::int64_t>(std::min(seconds, 86400.0) * 1000));
}

QWidget* rootView(const Request& request, AppModel& model) {
    if (request.state == "log") return new LogWindow();
    // The first row that fits names the sheet; one whose feature is not there yet draws the
    // main window.
    std::optional<std::string> sheet;
    if (request.groupSheet)
        sheet = "groupsheet";
    else if (request.state == "keepmap" && !model.planner().state().planMaps.empty())
        sheet = "keepmap";
    else if (request.state == "settings" || request.state == "newtrip" ||
             request.state == "tripsettings" || request.state == "whatsnew")
        sheet = request.state;
    if (sheet) {
        const auto found = features().sheets.find(*sheet);
        if (found != features().sheets.end() && found->second)
            if (QWidget* made = found->second(model, request))
                return new InkBackdrop(made, nullptr);
    }
    return contentFactory()(model, true, nullptr);
}

std::optional<std::string> writePng(const QImage& image, const std::string& path) {
    const QString name = QString::fromStdString(path);
    QSaveFile file(name);
    auto failed = [&](const QString& reason) {
        return "the picture could not be written to " + path + ": " + reason.toStdString();
    };
    if (!file.open(QIODevice::WriteOnly)) return failed(file.errorString());
    if (!image.save(&file, "PNG")) {
        file.cancelWriting();
        return failed(file.error() != QFileDevice::NoError
                          ? file.errorString()
                          : QStringLiteral("the image could not be made into a PNG"));
    }
    if (!file.commit()) return failed(file.errorString());
    return std::nullopt;
}

int run(const ScriptedRun::Args& args) {
    // An option where the picture's path goes ("--snapshot --help") is a slip, not a file name.
    if (args.empty() || args[0].starts_with('-')) {
        std::cout << CLI::usage() << '\n' << std::flush;
        return 1;
    }
    look::Motion::setEnabled(false);
    std::unique_ptr<QApplication> application;
    if (!QCoreApplication::instance()) {
        offscreenPlatform();
        static int argc = 1;
        static char name[] = "pathwright";
        static char* argv[] = {name, nullptr};
        application = std::make_unique<QApplication>(argc, argv);
    }
    try {
        return draw(args[0], std::vector<std::string>(args.begin() + 1, args.end()));
    } catch (const ScriptedRun::TimedOut& error) {
        CLI::printError(error.what());
    } catch (const std::exception& error) {
        CLI::printError(error.what());
    }
    return 1;
}

}  // namespace pathwright::app::Snapshot
