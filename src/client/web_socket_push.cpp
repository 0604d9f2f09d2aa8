/*
 * Keeps a WebSocket to the service connected by chaining attempts, each on a thread that sits out
 * the back-off, opens a socket and waits for the handshake. The socket's events settle the
 * outcome: a lost connection starts the next attempt, and so does a failed one unless the service
 * refused the credentials or the client is offline. `mutex_` guards the connection's state, and
 * once `closed_` is set under it no further attempt starts. Push callbacks run on detached threads
 * and are counted under a separate mutex, so that closing can wait for them without holding the
 * connection's lock.
 */
#include "client/web_socket_push.h"

#include "logging/logger.h"
#include "network/injection.h"
#include "util/scope_guard.h"

namespace mirelto {
namespace {

using Log = Logger<WebSocketPush>;

constexpr int HANDSHAKE_TIMEOUT_MILLIS = 5000;
// A connection shorter than this counts as a failure, so that a service that accepts and drops
// connections is not hammered.
constexpr int SHORTEST_GOOD_CONNECTION_MILLIS = 1000;

// Decides whether `onFail` retries: 401 and 499 are reported to the authentication instead, while
// a status such as 503 gives nothing and leaves the retry open.
std::optional<AuthenticationResult> refusalOf(int status) {
    if (status == 401) return AuthenticationResult::INVALID_ACCESS_TOKEN;
    if (status == 499) return AuthenticationResult::INVALID_SERVICE_ID_OR_KEY;
    return std::nullopt;
}

// Null stands for a dropped frame, so that one bad frame costs only itself and the connection goes
// on.
std::shared_ptr<Protocol> decode(std::int32_t clientNum, const ByteArray& frame) {
    constexpr char DROPPED[] = "[{}] dropped a frame that cannot be decoded. {}";
    try {
        return Protocol::unpack(frame);
    } catch (const UnknownProtocol&) {
        Log::error(DROPPED, clientNum, "Unknown protocol number");
    } catch (const std::exception& error) {
        Log::error(DROPPED, clientNum, error.what());
    }
    return nullptr;
}

}  // namespace

// `authentication_` is read through the member, because the parameter has been moved from by then.
// This relies on `client_` being declared first.
WebSocketPush::WebSocketPush(std::shared_ptr<ClientContext> client, ActivateHandler onActivate,
                             ServerPushHandler onPush, int tickMillis)
    : client_(std::move(client)),
      authentication_(client_->authentication.get()),
      clientActivateHandler_(std::move(onActivate)),
      serverPushHandler_(std::move(onPush)),
      tickMillis_(tickMillis) {}

void WebSocketPush::open() {
    std::lock_guard lock(mutex_);
    if (!closed_) startAttempt();
}

void WebSocketPush::close() {
    // Shut first, so that the count of running callbacks can only fall by the time it is waited
    // for.
    deliveries_->shut();
    stopConnecting();
    // With no lock held, since the callbacks may call the client. A callback waits for none: the
    // one that it would wait for may be waiting for it, or closing a channel in turn.
    if (!util::isInHostCallback()) deliveries_->waitUntilNoneRuns(client_->getNum());
}

void WebSocketPush::stopConnecting() {
    {
        std::lock_guard lock(mutex_);
        // The first call does the work. A later one returns at once, even if the first is still
        // joining the thread.
        if (std::exchange(closed_, true)) return;
        heartbeat_.reset();
        if (webSocket_) webSocket_->close();  // Also ends the wait for a handshake.
    }
    condition_.notify_all();
    // Joined without the mutex, which the connecting thread needs to wake from its back-off. With
    // `closed_` set, nothing replaces the thread meanwhile.
    connectThread_.join();
    Log::debug("[{}] closed", client_->getNum());
}

void WebSocketPush::breakBackOff() {
    std::lock_guard lock(mutex_);
    // The count alone would not do, since a waiting attempt has already worked out its delay. If
    // none is waiting, the flag stays set and the next attempt skips its wait.
    backOffBroken_ = true;
    retryCount_.reset();
    condition_.notify_all();
}

// The previous attempt, which this joins, has had its outcome and needs the mutex no more.
void WebSocketPush::startAttempt() {
    // The caller holds `mutex_`. The thread owns a share of the channel, which therefore lives at
    // least until the attempt ends.
    connectThread_.reset([self = shared_from_this()] { self->connect(); });
}

void WebSocketPush::connect() {
    if (!network::isSafePathSegment(client_->workspaceKey)) {
        Log::error("[{}] Refused to connect to server. The workspace key would change the path",
                   client_->getNum());
        // No socket exists yet, so no event follows and the chain of attempts ends here.
        return;
    }
    std::unique_lock lock(mutex_);
    const int seconds = retryCount_.getDelay();
    Log::debug("[{}] is reserved to connect WebSocket server in {} sec", client_->getNum(),
               seconds);
    // The wait releases the mutex, which lets `close` and `breakBackOff` in. The condition is
    // tested before sleeping too, so a break that came earlier is not lost.
    condition_.wait_for(lock, std::chrono::seconds(seconds),
                        [this] { return closed_ || backOffBroken_; });
    // Used up by this attempt, so that the next one waits its full delay again.
    backOffBroken_ = false;
    if (closed_) return;

    // The lock is held from the check of `closed_` to this assignment, so `close` is either
    // noticed above or finds this socket to close.
    const auto webSocket = webSocket_ = makeWebSocket();
    // The events lock the mutex themselves, so it must be free while the socket opens.
    lock.unlock();
    webSocket->openAndWait(HANDSHAKE_TIMEOUT_MILLIS);  // The events below deal with the outcome.
}

std::shared_ptr<WebSocket> WebSocketPush::makeWebSocket() {
    // The socket gets a weak pointer, since the channel owns the socket and a shared one would
    // form a cycle.
    auto webSocket = std::make_shared<WebSocket>(
        ExtendedConfig::getWebSocketServerUrl(client_->workspaceKey), weak_from_this());
    for (const auto& [name, value] : authentication_->getHeaders())
        webSocket->addHeader(name, value);
    // One copy, so that owner, cuid and number belong to the same record.
    const auto record = client_->record.get();
    webSocket->addHeader("X-MIRELTO-auth-type", authentication_->getType());
    webSocket->addHeader("X-MIRELTO-client-owner", record.getOwner().toString());
    webSocket->addHeader("X-MIRELTO-cuid", record.getUuid().toString());
    webSocket->addHeader("X-MIRELTO-client-num", std::to_string(record.getNum()));
    webSocket->addHeader("X-MIRELTO-apigw-partner", Config::getApiGwPartner());
    return webSocket;
}

void WebSocketPush::onOpen() {
    std::lock_guard lock(mutex_);
    if (closed_) return;
    sinceOpen_ = {};
    retryCount_.reset();
    // The tick takes no lock of ours, since it is stopped, and waited for, under the mutex.
    heartbeat_.emplace().run(
        [webSocket = webSocket_, idleTime = std::int64_t{0}]() mutable {
            // Counts from the opening, whatever traffic there is. With the default limit of
            // 1,800,000 the 72nd tick is the last to ping; later ticks do nothing.
            idleTime += HEARTBEAT_MILLIS;
            if (idleTime <= ExtendedConfig::getMaxWebSocketIdleTimeout()) webSocket->ping();
        },
        tickMillis_, tickMillis_);
    Log::debug("[{}] connection has been established", client_->getNum());
}

void WebSocketPush::onFail(int responseCode, const std::string& message) {
    std::unique_lock lock(mutex_);
    if (closed_) return;
    Log::error("[{}] Failed to connect to server. status code : {}, msg : {}", client_->getNum(),
               responseCode, message);
    if (const auto refusal = refusalOf(responseCode)) {
        // Released first, since a handler of the report that called `close` would deadlock on the
        // mutex.
        lock.unlock();
        authentication_->reportFailure(*refusal);
    } else if (client_->isOnline()) {
        Log::debug("[{}] re-establishing WebSocket connection", client_->getNum());
        retryCount_.increase();
        startAttempt();
    }
}

void WebSocketPush::onClose() {
    std::lock_guard lock(mutex_);
    if (closed_) return;
    // A connection that ends after 300 ms raises the count that `onOpen` had reset; one that lasts
    // 1000 ms leaves it alone.
    if (sinceOpen_.elapsedMillis() < SHORTEST_GOOD_CONNECTION_MILLIS) retryCount_.increase();
    // The tick holds its own pointer to the old socket and would go on pinging it.
    heartbeat_.reset();
    Log::debug("[{}] connection closed", client_->getNum());
    startAttempt();
}

void WebSocketPush::deliver(WebSocketPushParam param) const {
    auto callback = pushCallback_.get();
    if (!callback) return;
    // The thread captures copies and no `this`, since the channel may be gone before it runs.
    util::runDetached([deliveries = deliveries_, clientNum = client_->getNum(),
                       beforeCall = beforePushCallback_.get(), callback = std::move(callback),
                       param = std::move(param)]() mutable {
        // Checked and counted in one step, so that `close` either stops the callback or waits
        // for it.
        if (!deliveries->enter()) {
            Log::debug("[{}] dropped a push that came as the channel closed", clientNum);
            return;
        }
        // Leaves even if the hook or the call throws; otherwise `close` would wait forever.
        const util::ScopeGuard left([&] { deliveries->leave(); });
        if (beforeCall) beforeCall();
        util::callHost([call = std::move(callback), given = std::move(param)] { call(given); });
    });
}

bool WebSocketPush::Deliveries::enter() {
    std::lock_guard lock(mutex_);
    if (shut_) return false;
    ++running_;
    return true;
}

void WebSocketPush::Deliveries::leave() {
    std::lock_guard lock(mutex_);
    if (--running_ == 0) noneRuns_.notify_all();
}

void WebSocketPush::Deliveries::shut() {
    std::lock_guard lock(mutex_);
    shut_ = true;
}

void WebSocketPush::Deliveries::waitUntilNoneRuns(std::int32_t clientNum) {
    std::unique_lock lock(mutex_);
    if (running_ == 0) return;
    Log::debug("[{}] waits for a push callback to return", clientNum);
    // The count cannot rise again, as `shut` came before.
    noneRuns_.wait(lock, [this] { return running_ == 0; });
}

void WebSocketPush::onMessage(const ByteArray& bytes) {
    const auto clientNum = client_->getNum();
    const auto message = decode(clientNum, bytes);
    if (!message) return;
    if (const auto* activation = message->as<ClientActivateReply>()) {
        clientActivateHandler_(*activation);
        Log::debug("[{}] received ClientActiveReply message from server", clientNum);
    } else if (auto* push = message->as<ServerPushOnly>()) {
        Log::debug("[{}] received ServerPushOnly message from server", clientNum);
        // The handler runs here, on the calling thread, even when no callback is set; `deliver`
        // then discards its result.
        deliver(WebSocketPushParam(serverPushHandler_(*push)));
    } else {
        Log::debug("[{}] dropped a message of protocol number {}", clientNum,
                   static_cast<int>(message->getProtocolNum()));
    }
}

}  // namespace mirelto
