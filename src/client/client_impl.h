#pragma once

#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <mutex>

#include "client/auto_sync.h"
#include "client/client_context.h"
#include "client/datatype_manager.h"
#include "client/push_pull.h"
#include "client/web_socket_push.h"
#include "mirelto/client.h"
#include "storage/client_storage.h"

namespace mirelto {

/// The client's life cycle, and the parts that it starts and stops. Its mutex is never held while
/// waiting for a request, a thread or the host, all of which may call back into it.
class MireltoClient::Impl final : public std::enable_shared_from_this<Impl> {
public:
    static constexpr char LOG_TAG[] = "MireltoClient";

    /// `onClosed` is the last step of `close`.
    Impl(std::shared_ptr<ClientContext> context, std::shared_ptr<ClientStorage> clientStorage,
         std::shared_ptr<DatatypeStorage> datatypeStorage,
         std::function<void(const Impl&)> onClosed);

    ClientContext& getContext() const { return *context_; }
    DatatypeManager& getDatatypeManager() const { return *datatypeManager_; }

    std::shared_future<ClientResult> open();
    void open(std::function<void(ClientResult)> callback);
    void close();

    std::optional<PushPull::Result> sync(PushPull::Callback callback);
    SyncResult syncAndWait();
    bool hasUpdate();

    bool setAutoSync(const AutoSyncOption& option);
    bool setWebSocketPushService(const WebSocketPushOption& option);
    bool setAuthentication(const authentication::AuthenticationPtr& authentication);
    void setErrorCallback(std::function<void(ClientResult)> callback) {
        errorCallback_.setCallback(std::move(callback));
    }

private:
    class Retired;

    std::unique_lock<std::mutex> lockAfterOpen();
    void runOpenTask(const ClientCreateRequest& request, std::promise<ClientResult>& result);
    void handleClientActivateReply(const ClientActivateReply& reply);

    // The caller holds the mutex.
    bool isOpening() const;
    bool refusesAsClosed(const char* action) const;
    ClientResult handleClientCreateReply(const ClientCreateReply& reply);
    ClientResult setAuthorized();
    bool startAutoSync();
    void startWebSocketPush();
    void retireAutoSync(Retired& retired);

    const std::shared_ptr<ClientContext> context_;
    const std::shared_ptr<DatatypeManager> datatypeManager_;
    const std::shared_ptr<PushPull> pushPull_;
    const std::function<void(const Impl&)> onClosed_;
    util::CallbackHolder<std::function<void(ClientResult)>> errorCallback_;
    std::atomic<bool> failureCallbackWaits_{false};

    std::mutex mutex_;
    std::atomic<bool> closed_{false};  // The event loop reads it without the mutex.
    bool authorized_;                  // The client has a number, and so have all its datatypes.
    std::shared_ptr<ClientStorage> clientStorage_;
    std::shared_future<ClientResult> openFuture_;  // Of the latest attempt.
    util::ThreadGuard openThread_;                 // Of the latest `open` with a callback.
    AutoSyncOption autoSyncOption_{false};
    std::shared_ptr<AutoSync> autoSync_;
    WebSocketPushOption webSocketPushOption_{false};
    std::shared_ptr<WebSocketPush> webSocketPush_;
};

}  // namespace mirelto
