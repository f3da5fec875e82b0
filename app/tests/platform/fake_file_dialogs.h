// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QStringList>
#include <deque>
#include <vector>

#include "platform/file_dialogs.h"

namespace pathwright::app::test {

/// File dialogs that keep what they were asked and answer at once with the next queued answer
/// (none left: cancelled); in place while it lives.
class FakeFileDialogs : public FileDialogs {
  public:
    FakeFileDialogs() { FileDialogs::use(this); }
    ~FakeFileDialogs() override { FileDialogs::use(nullptr); }
    FakeFileDialogs(const FakeFileDialogs&) = delete;
    FakeFileDialogs& operator=(const FakeFileDialogs&) = delete;

    void ask(const FileRequest& request, Answer answer) override {
        asked.push_back(request);
        QStringList paths;
        if (!answers.empty()) {
            paths = answers.front();
            answers.pop_front();
        }
        answer(paths);
    }

    std::deque<QStringList> answers;
    std::vector<FileRequest> asked;
};

}  // namespace pathwright::app::test
