#pragma once

#include <chrono>
#include <future>
#include <utility>

namespace mirelto::util {

template <typename T>
std::shared_future<T> makeReadyFuture(T value) {
    std::promise<T> promise;
    promise.set_value(std::move(value));
    return promise.get_future();
}

template <typename T>
bool isReady(const std::shared_future<T>& future) {
    return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

/// A yes or no that is given once, and is no if it is never given. It has no lock.
class Future {
public:
    ~Future() { set(false); }

    std::shared_future<bool> get() const { return future_; }
    bool finished() const { return isReady(future_); }

    void set(bool value) {
        if (!finished()) promise_.set_value(value);
    }

    /// Starts on a new answer.
    void reset() {
        set(false);
        promise_ = {};
        future_ = promise_.get_future();
    }

private:
    std::promise<bool> promise_;
    std::shared_future<bool> future_ = promise_.get_future();
};

}  // namespace mirelto::util
