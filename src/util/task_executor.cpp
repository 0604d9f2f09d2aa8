#include "util/task_executor.h"

#include <chrono>
#include <memory>
#include <utility>

#include <sched.h>

namespace mirelto {
namespace {

using namespace std::chrono_literals;

// Every stored write crosses to the worker and back, and waking a sleeping thread takes about as
// long as the write. So each side first polls: the caller for the time of a slow small write,
// the worker for the pause between two writes of a burst.
constexpr auto CALLER_PATIENCE = 200us;
constexpr auto WORKER_PATIENCE = 50us;

bool hasSeveralCores() {
    cpu_set_t cores;
    return sched_getaffinity(0, sizeof cores, &cores) == 0 && CPU_COUNT(&cores) > 1;
}

/// Whether `flag` was set in time. On one core, polling would only keep the other side waiting.
bool spinFor(const std::atomic<bool>& flag, std::chrono::microseconds patience) {
    static const bool worthwhile = hasSeveralCores();
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (!flag) {
        if (!worthwhile || std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::yield();
    }
    return true;
}

}  // namespace

TaskExecutor::TaskExecutor() : worker_([this] { run(); }) {}

void TaskExecutor::sync(std::function<void()> function) {
    std::atomic<bool> done{false};
    if (!submit({std::move(function), &done}) || spinFor(done, CALLER_PATIENCE)) return;
    std::unique_lock lock(mutex_);
    finished_.wait(lock, [&] { return done.load(); });
}

std::future<void> TaskExecutor::async(std::function<void()> function) {
    const auto task = std::make_shared<std::packaged_task<void()>>(std::move(function));
    auto future = task->get_future();
    submit({[task] { (*task)(); }, nullptr});
    return future;
}

void TaskExecutor::close() {
    {
        std::lock_guard lock(mutex_);
        if (!std::exchange(running_, false)) return;
    }
    submitted_.notify_one();
    worker_.join();
}

bool TaskExecutor::submit(Task task) {
    {
        std::lock_guard lock(mutex_);
        if (!running_) return false;
        tasks_.push_back(std::move(task));
    }
    hasTasks_ = true;  // After the unlock, so that a polling worker finds the mutex free.
    submitted_.notify_one();
    return true;
}

void TaskExecutor::run() {
    for (std::deque<Task> batch;; batch.clear()) {
        spinFor(hasTasks_, WORKER_PATIENCE);
        {
            std::unique_lock lock(mutex_);
            submitted_.wait(lock, [this] { return !tasks_.empty() || !running_; });
            if (tasks_.empty()) return;
            batch.swap(tasks_);
            hasTasks_ = false;
        }
        for (auto& task : batch) {
            try {
                std::exchange(task.function, nullptr)();
            } catch (...) {
                // The function's owner learns of it from the results that it did not set.
            }
            if (!task.done) continue;
            std::lock_guard lock(mutex_);
            *task.done = true;
            finished_.notify_all();
        }
    }
}

}  // namespace mirelto
