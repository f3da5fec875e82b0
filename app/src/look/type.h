// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFont>
#include <QString>
#include <thread>

using FcConfig = struct _FcConfig;

namespace pathwright::look {

/// The faces of the look, by the role they play.
enum class Face {
    Regular,       ///< titles, notes and sentences
    Medium,        ///< the same, medium weight
    DemiBold,      ///< the same, semibold or bold
    DinAlternate,  ///< capital labels, tags, units and button titles, always tracked
    DinCondensed,  ///< large numbers
};

/// Where a face comes from on this system: the Debian font that stands in for it.
struct FaceSource {
    Face face;
    const char* role;    ///< the face's own name, for log lines and tests
    const char* family;  ///< the installed family
    const char* style;   ///< its style name
    QFont::Weight weight;
};

/// The table of faces to Debian fonts (installed by scripts/setup).
const FaceSource& faceSource(Face face);

/// The sentence face for a weight: semibold and bold give DemiBold, medium gives Medium,
/// anything else Regular.
Face faceByWeight(QFont::Weight weight);

/// A font of the face at a fixed size in logical pixels, whatever the desktop's font size,
/// with this letter spacing in pixels. A face whose family is not installed falls back to
/// DejaVu Sans, logged once.
QFont faceFont(Face face, double pixels, double tracking = 0);

/// Looks every face's family up in the font database, which all threads share (reading the
/// font configuration and listing the fonts on the way), and has it keep each family's
/// fallbacks: off the main thread while the first window is being made, so its first text need
/// not wait for them.
void prepareFaces();

/// The system's font configuration and its fonts, read as FcInit reads them but for the
/// descriptions of the configuration files not in use, which FcInit parses too (for listing
/// tools) and matching never reads: about a third of its time. Null when it cannot be read so
/// (no configuration, no cache folder); the caller owns it.
FcConfig* loadFontConfiguration();

/// Reads the system's font configuration on a thread of its own, before the application is
/// made, so the font database's first use finds it read (3 to 10 ms of fontconfig here);
/// prepareFaces waits for it. The thread is joined when the handle goes.
std::jthread readFontConfiguration();

/// The face symbols' texts are drawn in (DejaVu Sans) at this size and weight.
QFont symbolFont(double pixels, QFont::Weight weight);

/// The family used when a face's own is missing.
inline constexpr const char* fallbackFamily = "DejaVu Sans";

}  // namespace pathwright::look
