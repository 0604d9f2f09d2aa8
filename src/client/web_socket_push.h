#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "client/client_context.h"
#include "datatype/datatype_helper.h"
#include "mirelto/options.h"
#include "network/web_socket.h"
#include "protocol/messages.h"
#include "util/clock.h"
#include "util/retry_count.h"
#include "util/scheduled_thread.h"
#include "util/threads.h"

namespace mirelto {

/// A client's push channel: keeps one connection to the service open, with the credentials that
/// the client had when the channel was made, until `close`.
class WebSocketPush final : public WebSocketDelegator,
                            public std::enable_shared_from_this<WebSocketPush> {
public:
    static constexpr char LOG_TAG[] = "WebSocketPush";

    /// These run on the event loop.
    using ActivateHandler = std::function<void(const ClientActivateReply&)>;
    using ServerPushHandler = std::function<std::vector<DatatypePtr>(ServerPushOnly&)>;

    static constexpr int HEARTBEAT_MILLIS = 25'000;

    /// Each tick of the heartbeat counts as `HEARTBEAT_MILLIS`, however often it comes.
    WebSocketPush(std::shared_ptr<ClientContext> client, ActivateHandler onActivate,
                  ServerPushHandler onPush, int tickMillis = HEARTBEAT_MILLIS);

    void setWebSocketPushCallback(WebSocketPushOption::Callback callback) {
        pushCallback_.set(std::move(callback));
    }
    /// Starts an attempt to connect, after the current back-off.
    void open();
    /// Once it has returned, no push callback starts. It waits for none that has.
    void close();
    void breakBackOff() override;

private:
    void onOpen() override;
    void onFail(int responseCode, const std::string& message) override;
    void onClose() override;
    void onMessage(const ByteArray& bytes) override;

    void deliver(WebSocketPushParam param) const;
    void startAttempt();
    void connect();
    std::shared_ptr<WebSocket> makeWebSocket();

    const std::shared_ptr<ClientContext> client_;
    const authentication::AuthenticationPtr authentication_;
    const ActivateHandler clientActivateHandler_;
    const ServerPushHandler serverPushHandler_;
    const int tickMillis_;
    util::Atomic<WebSocketPushOption::Callback> pushCallback_;
    // Cleared by `close`, and read by each push callback's thread just before it calls the host.
    const std::shared_ptr<std::atomic<bool>> delivering_ =
        std::make_shared<std::atomic<bool>>(true);

    std::mutex mutex_;
    bool closed_ = false;
    bool backOffBroken_ = false;
    std::condition_variable condition_;
    RetryCount retryCount_;
    util::Stopwatch sinceOpen_;
    std::shared_ptr<WebSocket> webSocket_;
    std::optional<util::ScheduledThread> heartbeat_;
    util::ThreadGuard connectThread_;
};

}  // namespace mirelto
