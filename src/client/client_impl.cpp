/*
 * Takes a client through opening, synchronizing and closing, and starts or stops its automatic
 * sync and push connection as the options demand. `open` sends a create request from a detached
 * thread; the reply goes through handleClientCreateReply to setAuthorized, which numbers the
 * datatypes, turns the client online and starts the parts whose options are already set. The
 * setters, `sync` and `close` enter through lockAfterOpen, so outside host callbacks they first
 * let a running attempt finish. Once `closed_` is set it is never cleared, so a closed client
 * cannot be opened again.
 */
#include "client/client_impl.h"

#include "client/system_info.h"
#include "logging/logger.h"
#include "network/authenticated_http.h"
#include "util/future.h"
#include "util/scope_guard.h"

namespace mirelto {

using Log = Logger<MireltoClient::Impl>;
using authentication::BaseAuthentication;

/// Takes parts out of service. Declared ahead of the lock, it closes them after the unlock, since
/// closing waits for threads whose callbacks may call the client.
class MireltoClient::Impl::Retired {
public:
    // Has to be asked for, since declaring the copy constructor, even as deleted, suppresses the
    // implicit one.
    Retired() = default;
    Retired(const Retired&) = delete;
    ~Retired() {
        if (webSocketPush) webSocketPush->close();
        if (autoSync) autoSync->close();
    }

    // Moving a part in here leaves the client's own pointer null, which is how the setters tell
    // that a new part must be started.
    std::shared_ptr<WebSocketPush> webSocketPush;
    std::shared_ptr<AutoSync> autoSync;
};

// The later initializers read the member `context_`, not the emptied parameter. That works because
// `context_` is declared first and so initialized first.
MireltoClient::Impl::Impl(std::shared_ptr<ClientContext> context,
                          std::shared_ptr<ClientStorage> clientStorage,
                          std::shared_ptr<DatatypeStorage> datatypeStorage,
                          std::function<void(const Impl&)> onClosed)
    : context_(std::move(context)),
      datatypeManager_(std::make_shared<DatatypeManager>(std::move(datatypeStorage), context_)),
      pushPull_(std::make_shared<PushPull>(context_, datatypeManager_)),
      onClosed_(std::move(onClosed)),
      authorized_(context_->getNum() != MIN_SESSION),
      clientStorage_(std::move(clientStorage)) {}

// Opening and closing

std::shared_future<ClientResult> MireltoClient::Impl::open() {
    const auto& name = context_->name;
    std::lock_guard lock(mutex_);
    if (closed_) {
        Log::debug("[{}] closed client is not reusable", name);
        return util::makeReadyFuture(ClientResult::CLIENT_CLOSED);
    }
    if (isOpening()) {
        Log::debug("[{}] attempts open while open is in progress", name);
        // The attempt may be waiting for this very callback, directly or through another client.
        return BaseAuthentication::isInFailureCallback()
                   ? util::makeReadyFuture(ClientResult::NETWORK_ERROR)
                   : openFuture_;
    }
    // This `get` cannot block under the mutex, because an attempt still running has returned
    // above. An attempt that ended in an error falls through to a new one.
    if (openFuture_.valid() && openFuture_.get() == ClientResult::OK) {
        Log::debug("[{}] client already authorized", name);
        return openFuture_;
    }
    // Also reached after an attempt that stored its number but failed to number the datatypes:
    // setAuthorized is then repeated without another request.
    if (context_->getNum() != MIN_SESSION) {
        Log::debug("[{}] client already authorized but open is called initially", name);
        return openFuture_ = util::makeReadyFuture(setAuthorized());
    }

    // Built here, so that the locale is set on the host's thread and not behind its back.
    const ClientCreateRequest request(context_->record.get().getUuid(), SyncType{2},
                                      system_info::getSystemInfoAsJsonString());
    // Shared with the task, so that it outlives this call, yet can still be settled here if no
    // thread starts.
    const auto result = std::make_shared<std::promise<ClientResult>>();
    openFuture_ = result->get_future();
    if (!util::runDetached([self = shared_from_this(), request, result] {
            self->runOpenTask(request, *result);
        })) {
        // No task will settle it now, and an unsettled promise would leave lockAfterOpen waiting
        // forever.
        result->set_value(ClientResult::NETWORK_ERROR);
    }
    return openFuture_;
}

// Sends the request without the mutex and takes it only to apply the reply. The promise is settled
// under the mutex, so a thread that wakes and then locks finds the reply's effects in place.
void MireltoClient::Impl::runOpenTask(const ClientCreateRequest& request,
                                      std::promise<ClientResult>& result) {
    std::shared_ptr<Protocol> answer;
    util::runGuarded([&] {
        const network::AuthenticatedHttp http(context_->authentication.get(),
                                              context_->workspaceKey);
        answer = http.sendRequest(request).getReply();
    });
    // Null if the guarded call ended without an answer. The attempt then gives NETWORK_ERROR, and
    // the next `open` sends a new request.
    const auto* reply = answer ? answer->as<ClientCreateReply>() : nullptr;

    std::lock_guard lock(mutex_);
    // A `close` from a host callback does not wait for the attempt, so it may have run meanwhile.
    // It has reset clientStorage_, which handling the reply would need.
    if (closed_) return result.set_value(ClientResult::CLIENT_CLOSED);
    result.set_value(reply ? handleClientCreateReply(*reply) : ClientResult::NETWORK_ERROR);
}

ClientResult MireltoClient::Impl::handleClientCreateReply(const ClientCreateReply& reply) {
    if (reply.getResult() != ClientResult::OK) {
        Log::debug(mirelto::toString(reply.getResult()));
        return reply.getResult();
    }
    const auto granted = reply.getClientNum();
    Log::debug("{0} has been authorized. client number is {1}({1:x})", context_->name, granted);

    // Stored before anyone sees it, so that no datatype takes a number that may be lost.
    auto record = context_->record.get();
    record.setNum(granted);
    record.setOwner(reply.getUserUuid());
    int code = sql_code::OK;
    clientStorage_->updateClient(record, code);
    // Only the local copy was changed, so memory needs no undoing: the context still has
    // MIN_SESSION, and the next `open` asks for a number again.
    if (hasDbError(code)) {
        Log::warn(
            "{0} has has failed to update database. rollback client number from {1}({1:x}) to "
            "{2}({2:x})",
            context_->name, granted, context_->getNum());
        return ClientResult::DATABASE_ERROR;
    }
    // Must precede setAuthorized: updateClientId takes the number from the context, and with
    // MIN_SESSION still there it would find no datatype to update.
    context_->record.set(record);
    return setAuthorized();
}

ClientResult MireltoClient::Impl::setAuthorized() {
    // The service refuses, for good, a datatype whose operations carry no number.
    if (!datatypeManager_->updateClientId()) return ClientResult::DATABASE_ERROR;
    authorized_ = true;
    context_->record.with([](Client& record) { record.setState(ClientState::ONLINE); });
    // A setter called before the client had a number only stored its option, and the part is
    // started here. The pointer test spares a part that a setter has already started, as it can on
    // a client loaded with its number.
    if (autoSyncOption_.isEnabled() && !autoSync_) startAutoSync();
    if (webSocketPushOption_.isEnalbed() && !webSocketPush_) startWebSocketPush();
    return ClientResult::OK;
}

// Runs the blocking `open` on a thread of its own and passes the result to the callback. One such
// thread is held at a time, so a further call waits for the previous one. On a closed client it
// returns without calling the callback.
void MireltoClient::Impl::open(std::function<void(ClientResult)> callback) {
    for (;;) {
        std::unique_lock lock(mutex_);
        if (closed_) {
            Log::debug("[{}] closed client is not reusable", context_->name);
            return;
        }
        if (!openThread_.holdsThread()) {
            openThread_.reset(
                [self = shared_from_this(), callback = std::move(callback)]() mutable {
                    const auto result = self->open().get();
                    if (callback)
                        util::callHost([call = std::move(callback), result] { call(result); });
                });
            return;
        }
        // Joined after the unlock, because that thread's own `open` needs the mutex to finish. The
        // loop then looks again, as another caller may have closed the client or started a thread
        // meanwhile.
        auto previous = std::move(openThread_);
        lock.unlock();
        previous.join();
    }
}

void MireltoClient::Impl::close() {
    const auto self = shared_from_this();  // The registry may hold the last other reference.
    {
        Retired retired;
        // These take the old options by swap and are destroyed after the unlock, so that releasing
        // a host's callback never happens under the mutex.
        AutoSyncOption autoSyncOption(false);
        WebSocketPushOption pushOption(false);
        const auto lock = lockAfterOpen();
        // Sets the flag and reads its old value in one step, so only the first of several calls
        // goes on and `onClosed_` runs once.
        if (closed_.exchange(true)) {
            Log::debug("[{}] Client is already closed", context_->name);
            return;
        }
        // As the flag is already set, an activation reply either wrote ONLINE before this and is
        // overwritten, or comes later and leaves the state alone.
        context_->record.with([](Client& record) { record.setState(ClientState::OFFLINE); });
        std::swap(autoSyncOption, autoSyncOption_);
        std::swap(pushOption, webSocketPushOption_);
        retireAutoSync(retired);
        retired.webSocketPush = std::move(webSocketPush_);
        clientStorage_ = nullptr;
    }
    pushPull_->close();
    datatypeManager_->close();
    errorCallback_.setCallback(nullptr);  // It may hold the client.
    onClosed_(*this);  // Last, so that a successor never shares our rows with us.
}

// Waits on a copy of the future, since another `open` may replace the member while the mutex is
// free. Inside a host callback it does not wait, because the attempt may itself be waiting for
// that callback.
std::unique_lock<std::mutex> MireltoClient::Impl::lockAfterOpen() {
    std::unique_lock lock(mutex_);
    if (isOpening() && !util::isInHostCallback()) {
        const auto attempt = openFuture_;
        lock.unlock();
        attempt.wait();
        lock.lock();
    }
    return lock;
}

bool MireltoClient::Impl::isOpening() const {
    return openFuture_.valid() && !util::isReady(openFuture_);
}

bool MireltoClient::Impl::refusesAsClosed(const char* action) const {
    if (closed_) Log::debug("[{}] unable to {} because Client is closed", context_->name, action);
    return closed_;
}

// Synchronizing

std::optional<PushPull::Result> MireltoClient::Impl::sync(PushPull::Callback callback) {
    // Held until the request is started, so that `close` cannot slip in between the online test
    // and the start. An empty result means that no request was made.
    const auto lock = lockAfterOpen();
    if (context_->isOnline()) return pushPull_->sync(std::move(callback));
    Log::debug("[{}] unable to perform Sync because Client is closed or not in online state",
               context_->name);
    return std::nullopt;
}

SyncResult MireltoClient::Impl::syncAndWait() {
    // If this request is refused too, the failure callback runs again. Were each to wait for a
    // request of its own, the chain would never end.
    const bool fromFailureCallback = BaseAuthentication::isInFailureCallback();
    // The first wait from a failure callback finds false and goes on; a second one during it finds
    // true and fails at once. Calls from elsewhere leave the flag alone.
    if (fromFailureCallback && failureCallbackWaits_.exchange(true)) return SyncResult::SYNC_FAILED;
    // Set up after the refusal above, so a refused call cannot clear the flag of the wait still
    // running.
    const util::ScopeGuard done([&, self = shared_from_this()] {
        if (fromFailureCallback) self->failureCallbackWaits_ = false;
    });
    const auto started = sync(nullptr);
    return started ? started->get() : SyncResult::SYNC_FAILED;
}

bool MireltoClient::Impl::hasUpdate() {
    // Only lets a running attempt finish; the lock is given up at once and the test runs without
    // it.
    lockAfterOpen().unlock();
    return context_->isOnline() && pushPull_->hasUpdate();
}

// Options and credentials

bool MireltoClient::Impl::setAutoSync(const AutoSyncOption& option) {
    Retired retired;
    auto replaced = option;
    const auto lock = lockAfterOpen();
    if (refusesAsClosed("set AutoSync")) return false;
    std::swap(autoSyncOption_, replaced);
    // False, yet the option is kept: setAuthorized starts the loop from it later.
    if (!authorized_) return false;

    if (!option.isEnabled()) {
        retireAutoSync(retired);
    } else if (autoSync_) {
        autoSync_->setOption(option);
    } else {
        return startAutoSync();
    }
    return true;
}

bool MireltoClient::Impl::startAutoSync() {
    autoSync_ = std::make_shared<AutoSync>(pushPull_, autoSyncOption_);
    // The listener first, or a change could fall between it and the loop's first look.
    datatypeManager_->setSyncListener([autoSync = autoSync_] { autoSync->notify(); });
    if (autoSync_->start()) return true;
    // Closed while the caller still holds the mutex, unlike other retired parts, which is possible
    // because its loop never started.
    Retired neverRan;
    retireAutoSync(neverRan);
    return false;
}

// The listener goes with the loop, for it holds a shared pointer that would keep the closed loop
// alive and notified.
void MireltoClient::Impl::retireAutoSync(Retired& retired) {
    retired.autoSync = std::move(autoSync_);
    datatypeManager_->setSyncListener(nullptr);
}

bool MireltoClient::Impl::setWebSocketPushService(const WebSocketPushOption& option) {
    Retired retired;
    auto replaced = option;
    const auto lock = lockAfterOpen();
    if (refusesAsClosed("set WebSocketPushService")) return false;
    std::swap(webSocketPushOption_, replaced);
    if (!authorized_) return false;

    if (!option.isEnalbed()) {
        retired.webSocketPush = std::move(webSocketPush_);
    } else if (webSocketPush_) {
        // The connection stays up and just changes its callback.
        webSocketPush_->setWebSocketPushCallback(option.getWebSocketPushCallback());
    } else {
        startWebSocketPush();
    }
    return true;
}

// The connection gets a weak pointer to the client, which owns it; a shared one would form a cycle
// that keeps both alive.
void MireltoClient::Impl::startWebSocketPush() {
    webSocketPush_ = std::make_shared<WebSocketPush>(
        context_,
        [weak = weak_from_this()](const ClientActivateReply& reply) {
            if (const auto self = weak.lock()) self->handleClientActivateReply(reply);
        },
        [datatypes = datatypeManager_](ServerPushOnly& push) {
            return datatypes->handleServerPush(push);
        });
    webSocketPush_->setWebSocketPushCallback(webSocketPushOption_.getWebSocketPushCallback());
    webSocketPush_->open();
}

void MireltoClient::Impl::handleClientActivateReply(const ClientActivateReply& reply) {
    if (reply.getResult() != ClientResult::OK) {
        Log::debug("[{}] failed to activate client. {}", context_->getNum(),
                   mirelto::toString(reply.getResult()));
        errorCallback_.invoke(reply.getResult());
        return;
    }
    Log::debug("[{}] Client activated.", context_->getNum());
    // Tested under the record's lock, which `close` takes after setting the flag.
    context_->record.with([this](Client& record) {
        if (!closed_) record.setState(ClientState::ONLINE);
    });
}

bool MireltoClient::Impl::setAuthentication(
    const authentication::AuthenticationPtr& authentication) {
    Retired retired;
    // Holds the old authentication until after the unlock, so that `set` cannot destroy it under
    // the mutex.
    const auto replaced = context_->authentication.get();
    const auto lock = lockAfterOpen();
    if (refusesAsClosed("change Authentication")) return false;
    if (!authentication) {
        Log::debug("[{}] unable to change Authentication because authentication is null",
                   context_->name);
        return false;
    }
    authentication->setWorkspaceKey(context_->workspaceKey);
    context_->authentication.set(authentication);
    // Only a connection that exists is replaced, and after the context has the new authentication,
    // so that the new connection cannot find the old one there.
    retired.webSocketPush = std::move(webSocketPush_);
    if (retired.webSocketPush) startWebSocketPush();
    return true;
}

}  // namespace mirelto
