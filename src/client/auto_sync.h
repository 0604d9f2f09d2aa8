#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>

#include "client/push_pull.h"
#include "mirelto/options.h"
#include "util/retry_count.h"
#include "util/threads.h"

namespace mirelto {

/// The thread that keeps a client synchronized: it waits for work, lets a burst of changes
/// accumulate, and synchronizes until nothing is left, backing off after failures.
/// The thread keeps this object alive until `close`.
class AutoSync : public std::enable_shared_from_this<AutoSync> {
public:
    static constexpr char LOG_TAG[] = "AutoSync";

    AutoSync(std::shared_ptr<PushPull> pushPull, const AutoSyncOption& option)
        : pushPull_(std::move(pushPull)), option_(option) {}

    /// Once. False when the system has no thread to give.
    [[nodiscard]] bool start();
    /// There is work. It also cuts a back-off short.
    void notify();
    void setOption(const AutoSyncOption& option) { option_.set(option); }
    /// Outside a host callback, it waits for a synchronization that is running.
    void close();

private:
    // The steps of the loop; each is false once we are closed.
    bool wait();
    bool accumulate();
    bool waitForUpdate();
    bool syncUntilDone();
    bool syncOnce();
    void handleResult(SyncResult result);

    const std::shared_ptr<PushPull> pushPull_;
    util::Atomic<AutoSyncOption> option_;
    util::ThreadGuard thread_;

    // The loop's own.
    int failureCount_ = 0;
    RetryCount retryCount_;

    std::mutex mutex_;
    bool notified_ = false;
    bool closed_ = false;
    std::condition_variable updateCond_;
    std::condition_variable accumulateCond_;  // Apart, so that a burst does not wake it each time.
};

}  // namespace mirelto
