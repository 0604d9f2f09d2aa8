#include "mirelto/options.h"

#include <atomic>

#include "util/atomic.h"

namespace mirelto {

struct AutoSyncOption::Impl {
    bool enabled = false;
    std::atomic<int> accumulationDelay{20};
    util::Atomic<PreSyncCallback> preSyncCallback;
    util::Atomic<PostSyncCallback> postSyncCallback;
};

AutoSyncOption::AutoSyncOption(bool enabled) : impl_(std::make_shared<Impl>()) {
    impl_->enabled = enabled;
}

bool AutoSyncOption::isEnabled() const { return impl_->enabled; }
int AutoSyncOption::getAccumulationDelay() const { return impl_->accumulationDelay; }
void AutoSyncOption::setAccumulationDelay(int milliseconds) {
    impl_->accumulationDelay = milliseconds;
}

AutoSyncOption::PreSyncCallback AutoSyncOption::getPreSyncCallback() const {
    return impl_->preSyncCallback.get();
}

void AutoSyncOption::setPreSyncCallback(PreSyncCallback callback) {
    impl_->preSyncCallback.set(std::move(callback));
}

AutoSyncOption::PostSyncCallback AutoSyncOption::getPostSyncCallback() const {
    return impl_->postSyncCallback.get();
}

void AutoSyncOption::setPostSyncCallback(PostSyncCallback callback) {
    impl_->postSyncCallback.set(std::move(callback));
}

struct WebSocketPushOption::Impl {
    bool enabled = false;
    util::Atomic<Callback> callback;
};

WebSocketPushOption::WebSocketPushOption(bool enabled) : impl_(std::make_shared<Impl>()) {
    impl_->enabled = enabled;
}

bool WebSocketPushOption::isEnalbed() const { return impl_->enabled; }

WebSocketPushOption::Callback WebSocketPushOption::getWebSocketPushCallback() const {
    return impl_->callback.get();
}

void WebSocketPushOption::setWebSocketPushCallback(Callback callback) {
    impl_->callback.set(std::move(callback));
}

}  // namespace mirelto
