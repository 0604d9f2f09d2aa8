#pragma once

#include <condition_variable>
#include <cstdint>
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
    /// Runs on each push callback's thread between its check and its call, where a test places
    /// a delay.
    void setBeforePushCallback(std::function<void()> hook) {
        beforePushCallback_.set(std::move(hook));
    }
    /// Starts an attempt to connect, after the current back-off.
    void open();
    /// Once it has returned, no push callback starts. Outside a callback it also waits for those
    /// that have started to return, and none is running; inside one it waits for none, since two
    /// push callbacks that closed each other's channels would wait for each other.
    void close();
    void breakBackOff() override;

private:
    /// The push callbacks that are running. Their threads share it, and may outlive the channel.
    class Deliveries {
    public:
        /// False once shut, when the callback must not start; otherwise `leave` must follow.
        [[nodiscard]] bool enter();
        void leave();
        void shut();
        void waitUntilNoneRuns(std::int32_t clientNum);

    private:
        std::mutex mutex_;
        bool shut_ = false;
        int running_ = 0;
        std::condition_variable noneRuns_;
    };

    void onOpen() override;
    void onFail(int responseCode, const std::string& message) override;
    void onClose() override;
    void onMessage(const ByteArray& bytes) override;

    void deliver(WebSocketPushParam param) const;
    void stopConnecting();
    void startAttempt();
    void connect();
    std::shared_ptr<WebSocket> makeWebSocket();

    const std::shared_ptr<ClientContext> client_;
    const authentication::AuthenticationPtr authentication_;
    const ActivateHandler clientActivateHandler_;
    const ServerPushHandler serverPushHandler_;
    const int tickMillis_;
    util::Atomic<WebSocketPushOption::Callback> pushCallback_;
    util::Atomic<std::function<void()>> beforePushCallback_;
    const std::shared_ptr<Deliveries> deliveries_ = std::make_shared<Deliveries>();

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
