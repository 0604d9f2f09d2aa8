// Any call from any callback. A test that fails here does so by hanging.

#include <gmock/gmock.h>

#include "protocol/messages.h"
#include "support/clients.h"

namespace mirelto {
namespace {

using namespace test;

using Action = std::function<void()>;

/// A callback whose `createParam` runs an action; its event does nothing.
template <typename Interface, typename Param, typename... Args>
class ParamMaker final : public Interface {
public:
    explicit ParamMaker(Action action) : action_(std::move(action)) {}

    // Runs the action at the point where the library asks for a parameter, before any event is
    // delivered. `Args` takes up whatever else the interface passes, such as the new state or the
    // error code, so one template serves all three interfaces.
    std::shared_ptr<Param> createParam(std::shared_ptr<Datatype> /*datatype*/, Args...) override {
        action_();
        return nullptr;
    }
    void invoke(std::shared_ptr<Param> /*param*/) override {}

private:
    Action action_;
};

using UpdateParamMaker = ParamMaker<BaseUpdateCallback, BaseUpdateParam>;
using StateChangeParamMaker =
    ParamMaker<BaseStateChangeCallback, BaseStateChangeParam, DatatypeState, DatatypeResult>;
using ErrorParamMaker = ParamMaker<BaseErrorCallback, BaseErrorParam, std::int32_t>;

class Reentrancy : public testing::Test, public Clients {
protected:
    /// Makes the client's next request fail with 401, and runs `action` in the failure callback.
    void refuseOnce(const ClientPtr& client, const Action& action) {
        client->setAuthentication(user("refused", [action](auto) { action(); }));
        // The flag is shared because the handler is copied into a `std::function`, and atomic
        // because requests may arrive at the same time.
        server.setInterceptor(
            [this, spent = std::make_shared<std::atomic<bool>>()](const Request& request) {
                // The header is compared first, so requests with other credentials do not use up
                // the one refusal.
                const bool refused =
                    request.header("Authorization") == "Bearer refused" && !spent->exchange(true);
                return refused ? Response{401} : server.serve(request);
            });
    }

    /// Ways to have a new client run an action in one of its callbacks.
    std::map<std::string, std::function<void(const ClientPtr&, const Action&)>> callbacks() {
        // The key also becomes the client's name in the test, so each way works on a client of its
        // own.
        return {
            {"open", [](auto& client, auto action) { client->open([=](auto) { action(); }); }},
            {"sync",
             [](auto& client, auto action) {
                 // A client that was never opened refuses to sync, so the callback needs an open
                 // client.
                 client->openAndWait();
                 client->sync([=](auto) { action(); });
             }},
            {"refused open",
             [this](auto& client, auto action) {
                 refuseOnce(client, action);
                 client->open(nullptr);
             }},
            {"refused automatic sync",
             [this](auto& client, auto action) {
                 // Opened with good credentials first; otherwise the single 401 would be spent on
                 // the open instead of on the automatic sync.
                 client->openAndWait();
                 refuseOnce(client, action);
                 counter(client)->attach();
                 client->setAutoSync(AutoSyncOption(true));
             }},
            {"refused push",
             [this](auto& client, auto action) {
                 // Here too the open comes first, which leaves the 401 for the push connection.
                 client->openAndWait();
                 refuseOnce(client, action);
                 client->setWebSocketPushService(WebSocketPushOption(true));
             }},
            {"post sync",
             [](auto& client, auto action) {
                 AutoSyncOption option(true);
                 option.setPostSyncCallback([=](auto) { action(); });
                 counter(client)->attach();
                 client->setAutoSync(option);
                 client->open();
             }},
            {"push",
             [](auto& client, auto action) {
                 WebSocketPushOption option(true);
                 option.setWebSocketPushCallback([=](auto) { action(); });
                 client->setWebSocketPushService(option);
                 client->open();
             }},
            {"state change",
             [](auto& client, auto action) {
                 // Repeated calls of `counter(client)` yield the same datatype, so the callback
                 // belongs to the one attached on the next line.
                 counter(client)->setStateChangeCallback([=](auto) { action(); });
                 counter(client)->attach();
                 client->openAndWait();
                 client->sync(nullptr);
             }},
            {"update parameter",
             [](auto& client, auto action) {
                 counter(client)->setUpdateCallback(new UpdateParamMaker(action));
                 counter(client)->attach();
                 client->openAndWait();
                 client->sync(nullptr);
             }},
            {"state change parameter",
             [](auto& client, auto action) {
                 counter(client)->setStateChangeCallback(new StateChangeParamMaker(action));
                 counter(client)->attach();
                 client->openAndWait();
                 client->sync(nullptr);
             }},
            {"error parameter",
             [this](auto& client, auto action) {
                 // Writes are allowed again before the action runs, because the action opens,
                 // syncs and attaches, and these have to store their results.
                 counter(client)->setErrorCallback(new ErrorParamMaker([this, action] {
                     failWrites(false);
                     action();
                 }));
                 counter(client)->create(Permission::NONE);
                 // Completed while writes still work, so that the failure strikes the reply to the
                 // sync and not the open.
                 client->openAndWait();
                 failWrites(true);  // The reply cannot be stored.
                 client->sync(nullptr);
             }},
        };
    }
};

TEST_F(Reentrancy, EveryCallReturnsFromEveryCallback) {
    for (const auto& [name, arrange] : callbacks()) {
        SCOPED_TRACE(name);
        Inbox<bool> arranged, done;
        // The action itself opens and syncs, which can set off the same callback again. Only the
        // first entry does the work; later ones return at once.
        const auto once = std::make_shared<std::atomic<bool>>();
        arrange(obtain(name), [=, clientName = name] {
            if (once->exchange(true)) return;
            // Waits until the test has let go of its reference, since dropping all clients fails
            // while someone outside still holds one.
            arranged.take();
            // Looked up by name rather than captured: a strong reference inside the client's own
            // callback would keep the client alive and make the drop below fail.
            auto client = MireltoManager::getClient(clientName);
            client->openAndWait();
            client->open([](auto) {});
            client->syncAndWait();
            client->setAutoSync(AutoSyncOption(false));
            client->setAutoSync(AutoSyncOption(true));
            client->setAuthentication(user(clientName));
            client->setWebSocketPushService(WebSocketPushOption(true));
            client->setWebSocketPushService(WebSocketPushOption(false));
            counter(client, "other")->attach();
            client->toString();
            // Has to go before the drop, for the same reason as the test's own reference.
            client = nullptr;
            // This closes the client, and drops the last reference to it.
            done(MireltoManager::dropAllClients() && !MireltoManager::getClient(clientName));
        });
        forget(name);
        arranged(true);
        EXPECT_TRUE(done.take());
    }
}

TEST_F(Reentrancy, UpdateParametersOfOneReplyMayReadEachOthersDatatypes) {
    const auto ann = open("ann");
    const auto a = counter(ann, "a"), b = counter(ann, "b");
    // Each waits a while for the other to begin, so that two made at once would meet.
    const auto begun = std::make_shared<std::atomic<int>>(0);
    // The counters refer to each other through their callbacks, so strong pointers would form a
    // cycle that keeps both alive.
    const auto readAfterMeeting = [begun](const std::weak_ptr<IntCounter>& other) {
        return new UpdateParamMaker([begun, other] {
            ++*begun;
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
            // If the parameters are made one after the other, the first waits out its second alone
            // with the count at 1, and the second sees 2 and goes straight on. If they are made at
            // once, both leave the loop together and each reads the other's counter, which would
            // hang if each datatype were locked during its own callback.
            while (*begun < 2 && std::chrono::steady_clock::now() < until) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            if (const auto read = other.lock()) read->getValue();
        });
    };
    a->setUpdateCallback(readAfterMeeting(b));
    b->setUpdateCallback(readAfterMeeting(a));
    a->create(Permission::NONE);
    b->create(Permission::NONE);
    EXPECT_EQ(ann->syncAndWait(), SyncResult::OK);
    EXPECT_TRUE(a->isWorking() && b->isWorking());
}

TEST_F(Reentrancy, ACloseWaitsForAFailureCallbackThatCallsTheClientAndTheRegistry) {
    const auto ann = open("ann");
    // Copies of an inbox share their contents, so the callbacks can capture it by value and still
    // reach the test.
    Inbox<bool> entered, accepted;
    // Weak, because the callback is kept with the client's credentials and a strong pointer would
    // make the client own itself.
    refuseOnce(ann, [=, weak = std::weak_ptr(ann)] {
        const auto client = weak.lock();
        entered(true);
        // The state turns offline once the test's thread is inside `close`, so the calls on the
        // next line are made while the close is under way.
        static_cast<void>(eventually([&] { return client->getState() == ClientState::OFFLINE; }));
        accepted(MireltoManager::getClient("ann")->setAuthentication(user("ann")));
    });
    counter(ann)->attach();
    ann->setAutoSync(AutoSyncOption(true));
    entered.take();
    ann->close();
    // Checked for emptiness first, without waiting: an answer must already be there when `close`
    // returns, which proves that it waited for the callback. The answer itself is false, as a
    // closing client takes no new credentials.
    EXPECT_TRUE(!accepted.empty() && !accepted.take());
}

TEST_F(Reentrancy, TwoClientsMayCloseEachOtherFromTheirCallbacks) {
    const auto ann = open("ann"), bob = open("bob");
    Inbox<bool> annEntered, bobEntered, done;
    const auto closeOther = [=](const ClientPtr& other, const Inbox<bool>& mine,
                                const Inbox<bool>& theirs) {
        // Each callback reports its own entry and waits for the other's, so both are running when
        // either close begins. If each close waited for the other client's callback to end,
        // neither would ever return.
        return [=](SyncResult) {
            mine(true);
            theirs.take();
            other->close();
            done(true);
        };
    };
    ann->sync(closeOther(bob, annEntered, bobEntered));
    bob->sync(closeOther(ann, bobEntered, annEntered));
    // Taken twice, once for each callback that got past its close.
    EXPECT_TRUE(done.take() && done.take());
}

TEST_F(Reentrancy, AFailureCallbackCanMendTheCredentialsAndRetry) {
    const auto ann = open("ann");
    sharedCounter(ann)->increase(1);
    Inbox<SyncResult> retried;
    refuseOnce(ann, [retried] {
        const auto client = MireltoManager::getClient("ann");
        client->setAuthentication(user("ann"));
        retried(client->syncAndWait());
    });
    // The outer sync keeps its own result, although the retry inside its failure callback
    // succeeded.
    EXPECT_EQ(ann->syncAndWait(), SyncResult::UNAUTHORIZED);
    // The retry's result is there as soon as the outer call returns, so the callback ran to its
    // end before that.
    EXPECT_TRUE(!retried.empty() && retried.take() == SyncResult::OK);
    EXPECT_EQ(served(), "1");
}

TEST_F(Reentrancy, RetryingInVainFromAFailureCallbackComesToAnEnd) {
    const auto ann = open("ann");
    Inbox<SyncResult> retried;
    ann->setAuthentication(
        user("ann", [retried](auto) { retried(MireltoManager::getClient("ann")->syncAndWait()); }));
    answerWith({401});
    EXPECT_EQ(ann->syncAndWait(), SyncResult::UNAUTHORIZED);
    // The innermost retry answers first. The outer sync gets a 401 and its callback retries; that
    // retry gets a 401 too, and its callback tries once more. This last attempt is turned down
    // with SYNC_FAILED, which ends the chain, and only then does the first retry report
    // UNAUTHORIZED.
    EXPECT_EQ(retried.take(), SyncResult::SYNC_FAILED);
    EXPECT_EQ(retried.take(), SyncResult::UNAUTHORIZED);
}

TEST_F(Reentrancy, AReplyAfterACloseFromACallbackLeavesTheSuccessorAlone) {
    const auto ann = open("ann");
    sharedCounter(ann)->increase(1);
    holdReplies();
    Inbox<SyncResult> late;
    Inbox<bool> closed;
    ann->sync(late);
    requests.take();
    // The client is open already, so this callback can run, and close the client, while the reply
    // to the sync is still held.
    ann->open([=](auto) {
        ann->close();
        closed(true);
    });
    closed.take();
    const auto successor = open("ann");
    release();
    // The held reply now reaches a client that is closed, so it must not be applied, neither there
    // nor to the successor of the same name.
    EXPECT_EQ(late.take(), SyncResult::APPLY_fAILED);
    // Closing the old client once more must not remove the successor from the registry.
    ann->close();
    EXPECT_EQ(MireltoManager::getClient("ann"), successor);

    record();
    // The old client never applied its reply, so the increase is still the successor's to settle.
    // Ending at 1 shows that it was neither lost nor counted twice.
    EXPECT_EQ(successor->syncAndWait(), SyncResult::OK);
    EXPECT_EQ(served(), "1");
}

}  // namespace
}  // namespace mirelto
