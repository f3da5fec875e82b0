// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPlainTextEdit>
#include <string>

namespace pathwright::app {

/// The log's text area: read-only plain text in a monospaced face, following the end of the
/// text when the reader is there and staying put when the reader scrolled up.
class LogTextView : public QPlainTextEdit {
  public:
    /// Within this many pixels of the bottom the reader counts as being at the end.
    static constexpr int followPixels = 40;

    explicit LogTextView(QWidget* parent = nullptr);

    /// Puts the text in unless its UTF-8 length is the one shown. A text that begins with the one
    /// shown (the log only grew) gets only its tail appended; any other is put in whole.
    void setLogText(const std::string& text);
    /// Adds lines at the end of the text shown, following the end as setLogText does.
    void appendLogText(const std::string& lines);

    /// The UTF-8 length of the text last put in; -1 before the first.
    long long shownLength() const { return shownLength_; }
    /// Whether the visible part reaches within followPixels of the text's bottom.
    bool readerAtEnd() const;

  private:
    void scrollToEndLater();

    long long shownLength_ = -1;
    std::string shown_;
};

}  // namespace pathwright::app
