// SPDX-License-Identifier: GPL-3.0-or-later
#include "log/log_text_view.h"

#include <QFontDatabase>
#include <QPointer>
#include <QScrollBar>
#include <QTextCursor>
#include <QTimer>
#include <cmath>

#include "look/theme.h"

namespace pathwright::app {

// Shows the log as plain text and keeps the reader's place while it grows. New text comes in
// through setLogText, which passes a mere extension on to appendLogText, and appendLogText sends
// the very first text back to setLogText. Both ask readerAtEnd() before they change the document,
// since the longer text moves the end away, and scroll only afterwards. shown_ and shownLength_
// must change together with the document, because the next call compares against them.
LogTextView::LogTextView(QWidget* parent) : QPlainTextEdit(parent) {
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse);
    setUndoRedoEnabled(false);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(11);
    setFont(mono);
    document()->setDocumentMargin(8);
    const QColor ink = look::Theme::ink();
    setStyleSheet(QStringLiteral("QPlainTextEdit { border: 1px solid rgba(%1, %2, %3, 0.45); "
                                 "background: rgba(255, 255, 255, 0.55); color: rgb(%1, %2, %3); }")
                      .arg(ink.red())
                      .arg(ink.green())
                      .arg(ink.blue()));
}

bool LogTextView::readerAtEnd() const {
    // The vertical scroll bar of a plain text view counts lines, not pixels.
    const QScrollBar* bar = verticalScrollBar();
    const int lineHeight = std::max(1, fontMetrics().lineSpacing());
    const int followLines = static_cast<int>(std::ceil(double(followPixels) / lineHeight));
    return bar->maximum() - bar->value() <= followLines;
}

void LogTextView::setLogText(const std::string& text) {
    const auto length = static_cast<long long>(text.size());
    if (length == shownLength_) return;
    if (shownLength_ >= 0 && text.size() > shown_.size() && text.starts_with(shown_)) {
        // A grown log costs only its new lines; putting a megabyte in whole takes a frame or ten.
        appendLogText(text.substr(shown_.size()));
        return;
    }
    const bool first = shownLength_ < 0;
    const bool follow = first || readerAtEnd();
    QScrollBar* bar = verticalScrollBar();
    // Read before setPlainText, which resets the scroll position.
    const int kept = bar->value();
    shownLength_ = length;
    setPlainText(QString::fromStdString(text));
    if (!first) bar->setValue(kept);
    shown_ = text;
    if (follow) scrollToEndLater();
}

void LogTextView::appendLogText(const std::string& lines) {
    if (lines.empty()) return;
    if (shownLength_ < 0) {
        setLogText(lines);
        return;
    }
    const bool follow = readerAtEnd();
    // A cursor of its own leaves the view's cursor where it is, and read-only stops the user's
    // edits, not this one.
    QTextCursor end(document());
    end.movePosition(QTextCursor::End);
    end.insertText(QString::fromUtf8(lines.data(), static_cast<qsizetype>(lines.size())));
    shown_ += lines;
    shownLength_ = static_cast<long long>(shown_.size());
    if (follow) scrollToEndLater();
}

// The view is the timer's context, so the call is dropped if the view is destroyed first.
void LogTextView::scrollToEndLater() {
    // After this update, once the layout knows the new height.
    QTimer::singleShot(0, this, [this] {
        QScrollBar* bar = verticalScrollBar();
        bar->setValue(bar->maximum());
    });
}

}  // namespace pathwright::app
