#include "client/auto_sync.h"

#include "logging/logger.h"
#include "util/clock.h"

namespace mirelto {

using Log = Logger<AutoSync>;

bool AutoSync::start() {
    return thread_.reset([self = shared_from_this()] {
        while (self->wait() && self->accumulate() && self->syncUntilDone()) continue;
    });
}

void AutoSync::notify() {
    {
        std::lock_guard lock(mutex_);
        notified_ = true;
    }
    updateCond_.notify_all();
}

void AutoSync::close() {
    {
        std::lock_guard lock(mutex_);
        if (std::exchange(closed_, true)) return;
    }
    updateCond_.notify_all();
    accumulateCond_.notify_all();
    thread_.join();
}

bool AutoSync::wait() {
    const bool pending = pushPull_->hasUpdate();
    failureCount_ = 0;
    std::unique_lock lock(mutex_);
    updateCond_.wait(lock, [&] { return closed_ || notified_ || pending; });
    notified_ = false;
    return !closed_;
}

bool AutoSync::accumulate() {
    const std::chrono::milliseconds delay(option_.get().getAccumulationDelay());
    std::unique_lock lock(mutex_);
    return !accumulateCond_.wait_for(lock, delay, [this] { return closed_; });
}

bool AutoSync::syncUntilDone() {
    while (waitForUpdate()) {
        if (!pushPull_->hasUpdate()) {
            Log::debug("[{}] stops because there is no change", pushPull_->getClientNum());
            return true;
        }
        Log::debug("[{}] is working", pushPull_->getClientNum());
        if (!syncOnce()) return false;
    }
    Log::debug("[{}] stops because it's closing", pushPull_->getClientNum());
    return false;
}

bool AutoSync::waitForUpdate() {
    const auto clientNum = pushPull_->getClientNum();
    std::unique_lock lock(mutex_);
    if (const int seconds = retryCount_.getDelay(); seconds > 0) {
        Log::debug("[{}] waits {} seconds", clientNum, seconds);
        updateCond_.wait_for(lock, std::chrono::seconds(seconds),
                             [this] { return closed_ || notified_; });
        Log::debug("[{}] exits cond var", clientNum);
    }
    return !closed_;
}

bool AutoSync::syncOnce() {
    {
        std::lock_guard lock(mutex_);
        if (closed_) return false;  // A close that came while we looked for work sends nothing.
    }
    util::callHostDetached(option_.get().getPreSyncCallback(), PreSyncParam());
    const util::Stopwatch stopwatch;
    const auto started = pushPull_->sync(nullptr);
    const auto result = started ? started->get() : SyncResult::SYNC_FAILED;
    {
        std::lock_guard lock(mutex_);
        if (closed_) return false;
        // A bundle that fails asks for another try, which must not cancel its own back-off.
        // Nothing is lost, since the loop looks at the datatypes again before it sleeps.
        notified_ = false;
    }
    util::callHostDetached(option_.get().getPostSyncCallback(),
                           PostSyncParam(result, stopwatch.elapsedMillis()));
    handleResult(result);
    return true;
}

void AutoSync::handleResult(SyncResult result) {
    if (result == SyncResult::OK) {
        failureCount_ = 0;
        retryCount_.reset();
        Log::debug("[{}] succeeded", pushPull_->getClientNum());
    } else {
        retryCount_.increase();
        Log::debug("[{}] failed {} times", pushPull_->getClientNum(), ++failureCount_);
    }
}

}  // namespace mirelto
