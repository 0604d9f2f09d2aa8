#pragma once

#include <functional>
#include <thread>
#include <utility>

#include "util/atomic.h"

namespace mirelto::util {

/// Runs `body`, and logs an exception instead of letting it end the process.
/// Returns false when there was one.
bool runGuarded(const std::function<void()>& body);

/// Runs `body`, guarded, on a detached thread. It must own all that it touches.
/// Returns false, having logged it, when the system has no thread to give.
bool runDetached(std::function<void()> body);

/// The one way in which the library calls the host back: guarded, and marked for
/// `isInHostCallback`. No lock may be held.
void callHost(std::function<void()> callback);

/// Calls the host's `callback`, if it is set, on a detached thread.
template <typename Argument>
void callHostDetached(std::function<void(Argument)> callback, Argument argument) {
    if (!callback) return;
    runDetached([callback = std::move(callback), argument = std::move(argument)]() mutable {
        callHost([call = std::move(callback), given = std::move(argument)] { call(given); });
    });
}

/// Whether the host is calling us from one of its callbacks. Such a call never waits for another
/// of our threads to end: that thread may be waiting for this callback, directly or by way of a
/// callback of its own.
bool isInHostCallback();

/// Owns a thread, and waits for it when replaced or destroyed. On the thread itself, and inside a
/// host callback, it lets the thread go instead, so the body must own all that it touches.
class ThreadGuard {
public:
    ThreadGuard() = default;
    ThreadGuard(ThreadGuard&&) noexcept = default;
    ~ThreadGuard() { join(); }

    /// Waits for the previous thread, then runs `body`, guarded, on a new one.
    /// Returns false, having logged it, when the system has no thread to give.
    bool reset(std::function<void()> body);
    void join();
    bool holdsThread() const { return thread_.joinable(); }

private:
    std::thread thread_;
};

/// A host callback that can be replaced while it is being invoked.
template <typename Callback>
class CallbackHolder {
public:
    void setCallback(Callback callback) { callback_.set(std::move(callback)); }

    template <typename Argument>
    void invoke(Argument argument) const {
        callHostDetached(callback_.get(), std::move(argument));
    }

private:
    Atomic<Callback> callback_;
};

}  // namespace mirelto::util
