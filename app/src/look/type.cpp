// SPDX-License-Identifier: GPL-3.0-or-later
#include "look/type.h"

#include <fontconfig/fontconfig.h>

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QScreen>
#include <array>
#include <atomic>
#include <future>
#include <mutex>

#include "log/app_log.h"

namespace pathwright::look {
namespace {

constexpr std::array<FaceSource, 5> sources{{
    {Face::Regular, "AvenirNext-Regular", "Lato", "Regular", QFont::Normal},
    {Face::Medium, "AvenirNext-Medium", "Lato", "Medium", QFont::Medium},
    {Face::DemiBold, "AvenirNext-DemiBold", "Lato", "Semibold", QFont::DemiBold},
    {Face::DinAlternate, "DINAlternate-Bold", "OSP-DIN", "DIN", QFont::Normal},
    {Face::DinCondensed, "DINCondensed-Bold", "Roboto Condensed", "Bold", QFont::Bold},
}};

// Set on the main thread before the pool is asked to prepare the faces.
std::shared_future<void>& configurationRead() {
    static std::shared_future<void> read;
    return read;
}

double logicalDpi() {
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        return screen->logicalDotsPerInchY();
    return 96;
}

bool installed(const FaceSource& source) {
    // The font database is a process-wide cache; asking it once per face is enough.
    static std::array<int, sources.size()> known{};
    static std::mutex lock;
    const std::lock_guard guard(lock);
    int& state = known[static_cast<std::size_t>(source.face)];
    if (state == 0) {
        const bool found = QFontDatabase::hasFamily(QString::fromLatin1(source.family));
        state = found ? 1 : -1;
        if (!found)
            kit::AppLog::note(std::string("look: font ") + source.family + " for " + source.role +
                              " is not installed; using " + fallbackFamily);
    }
    return state == 1;
}

void setPixels(QFont& font, double pixels) { font.setPointSizeF(pixels * 72.0 / logicalDpi()); }

// Set once a window's text is being made: from then on the main thread needs the font database,
// and a thread still asking it for fallbacks would only keep it waiting.
std::atomic<bool> textStarted{false};

// The first text in a family has fontconfig sort every font for the family's fallbacks (0.3 to
// 0.7 ms each); the font database keeps that list for all threads, so it is asked for here, off
// the main thread, in the order the main window's first text needs them. The engines made on
// the way stay in this thread's own font cache, unused.
void askFallbacks() {
    for (const Face face : {Face::DinCondensed, Face::DinAlternate, Face::Regular}) {
        if (textStarted.load(std::memory_order_relaxed)) return;
        const FaceSource& source = sources[static_cast<std::size_t>(face)];
        if (!installed(source)) continue;
        QFont font;
        font.setFamilies({QString::fromLatin1(source.family), QString::fromLatin1(fallbackFamily)});
        font.setStyleName(QString::fromLatin1(source.style));
        font.setWeight(source.weight);
        font.setPixelSize(12);
        QFontMetricsF(font).height();
        // The menu bar, next after the first two, is drawn in the application's font, often a
        // fontconfig alias whose fallbacks are asked for the same way.
        if (face == Face::DinAlternate && !textStarted.load(std::memory_order_relaxed))
            QFontMetricsF(QGuiApplication::font()).height();
    }
}

}  // namespace

const FaceSource& faceSource(Face face) { return sources[static_cast<std::size_t>(face)]; }

Face faceByWeight(QFont::Weight weight) {
    if (weight >= QFont::DemiBold) return Face::DemiBold;
    if (weight == QFont::Medium) return Face::Medium;
    return Face::Regular;
}

QFont faceFont(Face face, double pixels, double tracking) {
    textStarted.store(true, std::memory_order_relaxed);
    const FaceSource& source = faceSource(face);
    QFont result;
    if (installed(source)) {
        result.setFamily(QString::fromLatin1(source.family));
        result.setStyleName(QString::fromLatin1(source.style));
        result.setWeight(source.weight);
    } else {
        result.setFamily(QString::fromLatin1(fallbackFamily));
        result.setWeight(source.weight == QFont::Normal && face == Face::DinAlternate
                             ? QFont::Bold
                             : source.weight);
    }
    setPixels(result, pixels);
    if (tracking != 0) result.setLetterSpacing(QFont::AbsoluteSpacing, tracking);
    // Symbols and other scripts the face lacks come from DejaVu, not from whatever is first.
    result.setFamilies({result.family(), QString::fromLatin1(fallbackFamily)});
    return result;
}

FcConfig* loadFontConfiguration() {
    FcConfig* config = FcConfigCreate();
    if (!config) return nullptr;
    // Without a cache folder every font would be read anew at each start; FcInit has a
    // fallback folder for that case.
    bool cached = false;
    if (FcConfigParseAndLoad(config, nullptr, FcTrue)) {
        FcStrList* folders = FcConfigGetCacheDirs(config);
        cached = folders && FcStrListNext(folders);
        if (folders) FcStrListDone(folders);
    }
    if (!cached || !FcConfigBuildFonts(config)) {
        FcConfigDestroy(config);
        return nullptr;
    }
    return config;
}

std::jthread readFontConfiguration() {
    std::packaged_task<void()> read([] {
        if (FcConfig* config = loadFontConfiguration()) {
            // The current configuration keeps a reference of its own.
            const bool set = FcConfigSetCurrent(config);
            FcConfigDestroy(config);
            if (set) return;
        }
        FcInit();
    });
    configurationRead() = read.get_future().share();
    return std::jthread(std::move(read));
}

void prepareFaces() {
    // The font database would read the configuration again beside the thread still reading it.
    if (configurationRead().valid()) configurationRead().wait();
    for (const FaceSource& source : sources) installed(source);
    askFallbacks();
}

QFont symbolFont(double pixels, QFont::Weight weight) {
    QFont result(QString::fromLatin1(fallbackFamily));
    result.setWeight(weight);
    setPixels(result, pixels);
    return result;
}

}  // namespace pathwright::look
