#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace mirelto::util {

/// Runs one task periodically until it is stopped or the task throws. It cannot be started again.
class ScheduledThread {
public:
    ~ScheduledThread() { stop(); }

    /// False when it was started or stopped before.
    bool run(std::function<void()> task, int initialDelayMillis, int periodMillis);

    /// Waits for a running task, which therefore must not call this.
    void stop();

private:
    std::mutex mutex_;
    bool running_ = false;
    bool stopped_ = false;
    std::condition_variable wake_;
    std::thread thread_;
};

}  // namespace mirelto::util
