#include "util/scheduled_thread.h"

#include <chrono>
#include <utility>

#include "util/threads.h"

namespace mirelto::util {

bool ScheduledThread::run(std::function<void()> task, int initialDelayMillis, int periodMillis) {
    std::lock_guard starting(mutex_);
    if (running_ || stopped_) return false;
    running_ = true;
    thread_ = std::thread([this, task = std::move(task), initialDelayMillis, periodMillis] {
        std::unique_lock lock(mutex_);
        for (int delay = initialDelayMillis;; delay = periodMillis) {
            wake_.wait_for(lock, std::chrono::milliseconds(delay), [this] { return stopped_; });
            if (stopped_ || !runGuarded(task)) return;
        }
    });
    return true;
}

void ScheduledThread::stop() {
    {
        std::lock_guard lock(mutex_);
        if (std::exchange(stopped_, true)) return;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

}  // namespace mirelto::util
