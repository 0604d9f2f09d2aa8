#pragma once

#include <mutex>
#include <utility>

namespace mirelto::util {

/// A value of any type behind a mutex of its own.
template <typename T>
class Atomic {
public:
    Atomic() : value_() {}
    explicit Atomic(T value) : value_(std::move(value)) {}

    T get() const {
        std::lock_guard lock(mutex_);
        return value_;
    }

    /// The old value is destroyed outside the lock, so its destructor may wait or call back.
    void set(T value) {
        std::lock_guard lock(mutex_);
        std::swap(value_, value);
    }

    /// Calls `function` with the value, under the lock, and returns a copy of its result.
    template <typename Function>
    auto with(Function&& function) {
        std::lock_guard lock(mutex_);
        return std::forward<Function>(function)(value_);
    }

private:
    mutable std::mutex mutex_;
    T value_;
};

}  // namespace mirelto::util
