// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <QTimer>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace pathwright::app {

/// How synchronous code on the main thread (the update commands, the scripted runs) waits for work
/// that has to run on the main thread itself, without blocking it.
class MainLoop {
  public:
    MainLoop() = delete;

    /// How long one turn of the event loop lasts before the result is looked at again.
    static constexpr int turnMs = 50;

    template <class T>
    struct Box {
        std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> value{};
        std::exception_ptr error;
        bool done = false;
    };

    /// The end of a body: call it once with the value (nothing for void), or fail() with the
    /// error the body met. Copies share one result.
    template <class T>
    class Completion {
      public:
        explicit Completion(std::shared_ptr<Box<T>> box) : box_(std::move(box)) {}
        template <class... V>
        void operator()(V&&... value) const {
            if (box_->done) return;
            if constexpr (std::is_void_v<T>)
                box_->value = true;
            else
                box_->value.emplace(std::forward<V>(value)...);
            box_->done = true;
        }
        void fail(std::exception_ptr error) const {
            if (box_->done) return;
            box_->error = std::move(error);
            box_->done = true;
        }

      private:
        std::shared_ptr<Box<T>> box_;
    };

    /// Starts the body on the main thread from the event loop and turns the loop in short steps
    /// until the body completes; gives its value or throws its error. What the body throws
    /// before it returns counts as its error. No time limit. Call on the main thread, outside
    /// any event handler that must not be re-entered.
    template <class T>
    static T wait(std::function<void(Completion<T>)> body);
};

template <class T>
T MainLoop::wait(std::function<void(Completion<T>)> body) {
    auto box = std::make_shared<Box<T>>();
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [box, body = std::move(body)] {
            Completion<T> completion(box);
            try {
                body(completion);
            } catch (...) {
                completion.fail(std::current_exception());
            }
        },
        Qt::QueuedConnection);
    while (!box->done) {
        QEventLoop turn;
        QTimer::singleShot(turnMs, &turn, &QEventLoop::quit);
        turn.exec();
    }
    if (box->error) std::rethrow_exception(box->error);
    if constexpr (!std::is_void_v<T>) return std::move(*box->value);
}

}  // namespace pathwright::app
