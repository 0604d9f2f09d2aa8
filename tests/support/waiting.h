#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>

namespace mirelto::test {

/// Long enough for a loaded machine under a sanitizer; only a failing test waits it out.
constexpr std::chrono::seconds DEADLINE{30};

/// Whether `condition` came true before the deadline.
template <typename Condition>
[[nodiscard]] bool eventually(Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + DEADLINE;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

/// Carries values from other threads to the test. Copies share one queue, so a callback that
/// holds one may outlive the test; an inbox is itself such a callback.
template <typename T>
class Inbox {
public:
    void operator()(T value) const {
        std::lock_guard lock(state_->mutex);
        state_->values.push_back(std::move(value));
        state_->arrived.notify_all();
    }

    /// The oldest value; throws when none comes before the deadline.
    T take() const {
        std::unique_lock lock(state_->mutex);
        if (!state_->arrived.wait_for(lock, DEADLINE, [&] { return !state_->values.empty(); })) {
            throw std::runtime_error("Nothing arrived before the deadline");
        }
        T value = std::move(state_->values.front());
        state_->values.pop_front();
        return value;
    }

    bool empty() const {
        std::lock_guard lock(state_->mutex);
        return state_->values.empty();
    }

private:
    struct State {
        std::mutex mutex;
        std::deque<T> values;
        std::condition_variable arrived;
    };

    std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace mirelto::test
