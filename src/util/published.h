#pragma once

#include <atomic>
#include <forward_list>
#include <mutex>
#include <utility>

namespace mirelto::util {

/// A value that is seldom replaced and is read, by reference and without a lock, from any thread.
/// Earlier values are kept, so that a reference stays good for the life of this object.
template <typename T>
class Published {
public:
    explicit Published(T value = T()) { set(std::move(value)); }
    Published(const Published& other) : Published(other.get()) {}
    Published& operator=(const Published& other) {
        set(other.get());
        return *this;
    }

    const T& get() const { return *current_; }

    void set(T value) {
        std::lock_guard lock(mutex_);
        current_ = &values_.emplace_front(std::move(value));
    }

private:
    std::mutex mutex_;
    std::forward_list<T> values_;
    std::atomic<const T*> current_;
};

}  // namespace mirelto::util
