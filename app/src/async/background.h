// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QThreadPool>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

#include "async/main_thread.h"
#include "base/result.h"
#include "support/task_failure.h"

namespace pathwright::app {

/// Heavy work off the main thread (unpacking, packing, drive scans, parsing, tiles), its value
/// handed back to the main thread.
class Background {
  public:
    template <class T>
    using Value = base::Result<T, kit::TaskFailure>;

    Background() = delete;

    /// Runs work on the pool, then done with its value on the main thread, unless the context is
    /// gone by then. What work throws is logged once under the name and given to done as a
    /// failure. Call on the main thread.
    template <class F, class Done>
    static void run(QObject* context, std::string name, F work, Done done);

    /// Runs work, giving what it throws as a logged failure under the name.
    template <class F>
    static Value<std::invoke_result_t<F&>> attempt(const std::string& name, F& work) noexcept;

    /// The pool every task runs on.
    static QThreadPool& pool();

  private:
    static void logFault(const kit::TaskFailure& failure) noexcept;
    static void start(std::function<void()> job);
};

template <class F>
Background::Value<std::invoke_result_t<F&>> Background::attempt(const std::string& name,
                                                                F& work) noexcept {
    using T = std::invoke_result_t<F&>;
    try {
        if constexpr (std::is_void_v<T>) {
            work();
            return {};
        } else {
            return work();
        }
    } catch (...) {
        kit::TaskFailure failure = kit::TaskFailure::caught(name);
        logFault(failure);
        return failure;
    }
}

template <class F, class Done>
void Background::run(QObject* context, std::string name, F work, Done done) {
    using T = std::invoke_result_t<F&>;
    struct Task {
        Receiver receiver;
        std::string name;
        F work;
        Done done;
    };
    auto task = std::make_shared<Task>(
        Task{Receiver(context), std::move(name), std::move(work), std::move(done)});
    start([task] {
        auto value = std::make_shared<Value<T>>(attempt(task->name, task->work));
        MainThread::post(task->receiver, [task, value] { task->done(std::move(*value)); });
    });
}

}  // namespace pathwright::app
