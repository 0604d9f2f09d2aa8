#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

namespace mirelto {

/// Runs functions one at a time, in the order of their arrival, on one thread of its own.
/// A function must not call its own executor.
class TaskExecutor {
public:
    TaskExecutor();
    ~TaskExecutor() { close(); }

    /// Returns when `function` has run, or at once when the executor is closed.
    /// An exception that it throws is dropped.
    void sync(std::function<void()> function);

    /// The future holds what `function` throws, or a broken promise when the executor is closed.
    std::future<void> async(std::function<void()> function);

    /// Runs what is queued, then ends the worker.
    void close();

private:
    struct Task {
        std::function<void()> function;
        std::atomic<bool>* done;  // On the stack of a caller that waits for it; else null.
    };

    bool submit(Task task);
    void run();

    std::mutex mutex_;
    bool running_ = true;
    std::deque<Task> tasks_;
    std::atomic<bool> hasTasks_{false};  // Lets the worker poll without the mutex.
    std::condition_variable submitted_;
    std::condition_variable finished_;

    std::thread worker_;
};

}  // namespace mirelto
