// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>
#include <vector>

#include "platform/desktop.h"

namespace pathwright::app::test {

/// A desktop that keeps what it was asked and answers as told; in place while it lives.
class FakeDesktop : public Desktop {
  public:
    FakeDesktop() { Desktop::use(this); }
    ~FakeDesktop() override { Desktop::use(nullptr); }
    FakeDesktop(const FakeDesktop&) = delete;
    FakeDesktop& operator=(const FakeDesktop&) = delete;

    bool openUrl(const QUrl& url) override {
        opened.push_back(url);
        return answer;
    }
    bool showFiles(const QStringList& paths) override {
        shown.push_back(paths);
        return answer;
    }
    void setClipboardText(const QString& text) override { clipboard = text; }

    bool answer = true;
    std::vector<QUrl> opened;
    std::vector<QStringList> shown;
    QString clipboard;
};

}  // namespace pathwright::app::test
