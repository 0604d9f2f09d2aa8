#pragma once

#include <functional>
#include <utility>

namespace mirelto::util {

/// A value with a hook that runs just before the value is destroyed.
template <typename T>
class Holder {
public:
    explicit Holder(std::function<void()> onDestroy, T value = T())
        : value_(std::move(value)), onDestroy_(std::move(onDestroy)) {}
    Holder(const Holder&) = delete;
    Holder& operator=(const Holder&) = delete;
    ~Holder() { onDestroy_(); }

    T& get() { return value_; }

private:
    T value_;
    std::function<void()> onDestroy_;
};

}  // namespace mirelto::util
