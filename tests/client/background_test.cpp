// Automatic synchronization and the push channel.

#include <future>
#include <thread>

#include <gmock/gmock.h>

#include "client/web_socket_push.h"
#include "support/bytes.h"
#include "support/clients.h"
#include "util/clock.h"

namespace mirelto {
namespace {

using namespace test;
using namespace testing;

// Opens one client with one shared counter. The two options are prepared but not yet given to the
// client, so each test decides when synchronization or push begins. Callbacks run on other threads
// and write to inboxes, and the test thread waits on those or on a log line instead of sleeping
// for a guessed time.
class Background : public Test, public Clients {
protected:
    void SetUp() override {
        Config::setLogLevel(Config::DEBUG);
        // The inbox is captured by value and its copies share their entries, so a late callback
        // does not reach into the fixture.
        autoSync.setPostSyncCallback(
            [inbox = syncs](const PostSyncParam& param) { inbox(param.getResult()); });
        push.setWebSocketPushCallback([inbox = pushes](const WebSocketPushParam& param) {
            inbox(param.getUpdatedDatatypes());
        });
    }

    bool logged(const std::string& text) const {
        return eventually([&] { return log().find(text) != std::string::npos; });
    }

    bool connections(std::size_t count) const {
        return eventually([&] { return server.countPushConnections() == count; });
    }

    /// A channel without a client, which the service tells of no change unless it is made to.
    static std::shared_ptr<WebSocketPush> bareChannel(WebSocketPush::ServerPushHandler onPush) {
        auto context = std::make_shared<ClientContext>("w", Client(ClientId("c"), 0, 0, {}),
                                                       authentication::narrow(user("u")));
        return std::make_shared<WebSocketPush>(
            std::move(context), [](auto&) {}, std::move(onPush));
    }
    static std::shared_ptr<WebSocketPush> bareChannel() {
        return bareChannel([](ServerPushOnly&) { return std::vector<DatatypePtr>(); });
    }

    Inbox<SyncResult> syncs;
    Inbox<std::vector<DatatypePtr>> pushes;
    AutoSyncOption autoSync{true};
    WebSocketPushOption push{true};
    ClientPtr ann = open("ann");
    // Must stay below `ann`, from which it is made: members are initialized in the order of
    // declaration.
    std::shared_ptr<IntCounter> shared = sharedCounter(ann);
};

TEST_F(Background, ABurstOfChangesTravelsInOneRequest) {
    Inbox<PreSyncParam> starts;
    ann->setAutoSync(autoSync);
    autoSync.setAccumulationDelay(1000);  // Through our copy, with the loop already running.
    autoSync.setPreSyncCallback(starts);
    for (int i = 0; i < 3; ++i) shared->increase(1);
    EXPECT_EQ(syncs.take(), SyncResult::OK);
    EXPECT_EQ(served(), "3");
    // Removes the one start of the burst, so that the inbox is empty below unless another request
    // began.
    starts.take();
    // The post-sync callback comes before the loop looks for more; a change made before it looks
    // would go at once.
    ASSERT_TRUE(logged("stops because there is no change"));

    // Far longer than the test runs, so the next change is still waiting when automatic
    // synchronization is switched off. It must then be kept as an update and not be sent.
    autoSync.setAccumulationDelay(3'600'000);
    shared->increase(1);
    EXPECT_TRUE(ann->setAutoSync(AutoSyncOption(false)));
    EXPECT_TRUE(starts.empty() && ann->hasUpdate());
}

TEST_F(Background, FailuresBackOffUntilAChangeOrAClose) {
    // A reply that does not follow on makes the datatype itself ask for another try.
    const OperationQueuePack gap(shared->getImpl()->getUuid(), "", 1, MIN_EPOCH, OperationQueue(),
                                 {9, MIN_SEQUENCE + 1}, {}, 0);
    answerWith({200, asText(ClientPushPullReply(1, 1, {gap}).pack())});
    const util::Stopwatch stopwatch;
    shared->increase(1);
    ann->setAutoSync(autoSync);
    for (int i = 0; i < 2; ++i) EXPECT_EQ(syncs.take(), SyncResult::APPLY_fAILED);
    // Two failures have at least the first wait, of one second, between them.
    EXPECT_GE(stopwatch.elapsedMillis(), 1000);

    // The waits triple: 1, 3, 9, 27, 81, 243. A change ends the current wait but does not reset
    // the series. Sitting out these four would take 3 + 9 + 27 + 81 = 120 seconds.
    for (const int seconds : {3, 9, 27, 81}) {
        // The change has to come once the loop is waiting, or it would not show that a change
        // wakes it.
        ASSERT_TRUE(logged("waits " + std::to_string(seconds) + " seconds"));
        shared->increase(1);
        EXPECT_EQ(syncs.take(), SyncResult::APPLY_fAILED);
    }
    ASSERT_TRUE(logged("waits 243 seconds"));
    const util::Stopwatch closing;
    // Has to break into the wait of 243 seconds.
    ann->close();
    EXPECT_LT(closing.elapsedMillis(), 5000);
}

TEST_F(Background, ASuccessEndsTheBackOff) {
    answerWith({503});
    ann->setAutoSync(autoSync);
    shared->increase(1);
    EXPECT_EQ(syncs.take(), SyncResult::SYNC_FAILED);
    // From here the service answers again. More failures may have been reported before that, so
    // the loop below skips them.
    record();
    while (syncs.take() != SyncResult::OK) continue;
    ASSERT_TRUE(logged("stops because there is no change"));
    // Looks from the first success on, since the failures before it did log waits.
    EXPECT_THAT(log().substr(log().find("succeeded")), Not(HasSubstr("waits")));
}

TEST_F(Background, APushNamesWhatChangedAndSurvivesNonsense) {
    record();
    ann->setWebSocketPushService(push);
    EXPECT_THAT(
        requests.take().headers,
        AllOf(IsSupersetOf(
                  {Pair("Authorization", "Bearer ann"), Pair("X-MIRELTO-auth-type", "OMREL_OAUTH"),
                   Pair("X-MIRELTO-client-num", "1"), Pair("X-MIRELTO-apigw-partner", "mirelto")}),
              Contains(Pair("X-MIRELTO-client-owner",
                            shared->getImpl()->getAcl().getOwner().toString())),
              Contains(Pair("X-MIRELTO-cuid", MatchesRegex("[0-9a-f]{32}")))));
    // The first push after connecting names nothing, as the client is already level with the
    // service.
    EXPECT_THAT(pushes.take(), IsEmpty());

    Inbox<ClientResult> errors;
    ann->setErrorCallback(errors);
    ASSERT_TRUE(connections(1));
    // The last frame is the one that must be reported. Its error being the first in the inbox
    // shows that the three before it were passed over and that the channel went on reading.
    for (const auto& frame :
         {hex("00"), hex("0001 03E7 00000001 00000000"), ClientDeactivate(1).pack(),
          ClientActivateReply(1, ClientActivateReply::Code::INVALID_CLIENT_UUID).pack()}) {
        server.push(frame);
    }
    EXPECT_EQ(errors.take(), ClientResult::INVALID_CLIENT_UUID);

    const auto bob = open("bob");
    sharedCounter(bob)->increase(7);
    bob->syncAndWait();
    // The push must name the client's own object, not a copy. It brings no value, so 7 shows only
    // after the synchronization below.
    EXPECT_THAT(pushes.take(), ElementsAre(shared));
    EXPECT_TRUE(ann->syncAndWait() == SyncResult::OK && shared->getValue() == 7);

    ann->setWebSocketPushService(WebSocketPushOption(false));
    EXPECT_TRUE(connections(0));
}

TEST_F(Background, APushThatTheServiceDoesNotBearOutCostsOneRequest) {
    ann->setWebSocketPushService(push);
    pushes.take();
    ann->setAutoSync(autoSync);
    record();
    // Marks the end of the log so far, so that an earlier line about stopping cannot satisfy the
    // wait below.
    const auto before = log().size();
    // Claims position 1000, which the service's short log does not reach. A client that kept
    // believing it would ask again and again.
    const OperationQueuePack ahead(shared->getImpl()->getUuid(), shared->getKey(), 1, MIN_EPOCH,
                                   OperationQueue(), {1000, MIN_SEQUENCE}, {}, 0);
    server.push(ServerPushOnly(1, {ahead}).pack());
    EXPECT_THAT(pushes.take(), ElementsAre(shared));
    EXPECT_EQ(syncs.take(), SyncResult::OK);
    ASSERT_TRUE(eventually([&] {
        return log().find("stops because there is no change", before) != std::string::npos;
    }));
    std::size_t pushPulls = 0;
    while (!requests.empty())
        pushPulls += requests.take().target.find("pushpull") != std::string::npos;
    // One exchange settles the matter: the service's answer counts and the claim is dropped.
    EXPECT_EQ(pushPulls, 1U);
    EXPECT_FALSE(ann->hasUpdate());
}

TEST_F(Background, APushThatComesDuringARequestStillGetsAnExchangeOfItsOwn) {
    Inbox<bool> released;
    // Serves the first request at once but holds its reply back, so the reply is older than Bob's
    // change. The flag lets the later requests through, Bob's among them; it is behind a shared
    // pointer because a `std::function` must be copyable and an atomic is not.
    server.setInterceptor(
        [this, released, held = std::make_shared<std::atomic<bool>>()](const Request& request) {
            auto response = server.serve(request);
            if (!held->exchange(true)) {
                requests(request);
                released.take();
            }
            return response;
        });
    Inbox<SyncResult> early;
    shared->increase(1);
    ann->sync(early);
    // Waits until the first reply has been made; Bob's change would otherwise be able to get into
    // it.
    requests.take();
    const auto bob = open("bob");
    sharedCounter(bob)->increase(7);
    bob->syncAndWait();
    announce(*shared);
    released(true);
    EXPECT_EQ(early.take(), SyncResult::OK);
    // The held reply knows nothing of the 7, so its success must not clear what the push
    // announced. The next exchange brings 1 + 7 = 8.
    EXPECT_TRUE(ann->hasUpdate());
    EXPECT_TRUE(ann->syncAndWait() == SyncResult::OK && shared->getValue() == 8);
}

TEST_F(Background, NoPushCallbackStartsOnceItsChannelHasClosed) {
    Inbox<bool> handling, handled;
    // Holds the channel between the arrival of a push and its callback, until `handled` is filled.
    const auto closing = bareChannel([=](ServerPushOnly&) {
        handling(true);
        handled.take();
        return std::vector<DatatypePtr>();
    });
    closing->setWebSocketPushCallback(
        [inbox = pushes](const WebSocketPushParam& param) { inbox(param.getUpdatedDatatypes()); });
    closing->open();
    ASSERT_TRUE(connections(1));
    server.push(ServerPushOnly(1, {}).pack());
    handling.take();
    // Must return while the handler is still held, since the handler is let go only afterwards.
    closing->close();
    handled(true);
    // Waited for first, because an empty inbox would prove nothing while the push was still under
    // way.
    EXPECT_TRUE(logged("dropped a push that came as the channel closed"));
    EXPECT_TRUE(pushes.empty());
}

TEST_F(Background, ClosingWaitsForAPushCallbackThatHasPassedItsCheck) {
    const auto closing = bareChannel();
    Inbox<bool> passed, released, finish, closedInside;
    Inbox<std::string> events;
    const auto closeReturned = std::make_shared<std::atomic<bool>>(false);
    // Marks an event that comes after `close` has returned, so comparing with the plain names
    // below also checks the order.
    const auto note = [=](const std::string& event) {
        events(*closeReturned ? event + " after close returned" : event);
    };
    // Stops the channel at the point where the push callback is already certain to run but has not
    // started.
    closing->setBeforePushCallback([=] {
        passed(true);
        released.take();
    });
    closing->setWebSocketPushCallback([=](const WebSocketPushParam&) {
        note("started");
        finish.take();
        note("returned");
    });
    closing->open();
    ASSERT_TRUE(connections(1));
    server.push(ServerPushOnly(1, {}).pack());
    passed.take();

    // Inside another callback it waits for none, since the push callback may wait for that one.
    std::thread([=] {
        // `callHost` makes this thread count as being inside a callback. The push callback is
        // still held here, so a `close` that waited for it would not return.
        util::callHost([&] { closing->close(); });
        closedInside(true);
    }).detach();
    EXPECT_TRUE(closedInside.take());
    auto closer = std::async(std::launch::async, [=] {
        closing->close();
        *closeReturned = true;
    });
    // Also ends if `close` has returned too early, so that the check below fails at once instead
    // of after a full wait.
    EXPECT_TRUE(eventually([&] {
        return *closeReturned || log().find("waits for a push callback") != std::string::npos;
    }));
    EXPECT_FALSE(*closeReturned);
    released(true);
    EXPECT_EQ(events.take(), "started");
    finish(true);
    // Can return only because the callback was allowed to finish; the event taken next must
    // therefore be there without the late mark.
    closer.get();
    EXPECT_EQ(events.take(), "returned");
}

TEST_F(Background, PushCallbacksMayCloseTheirOwnChannelsAndEachOthers) {
    const auto first = bareChannel(), second = bareChannel();
    Inbox<bool> firstEntered, secondEntered, done;
    // Takes weak pointers because each channel keeps its callback: a strong one to itself would
    // keep it alive for good.
    const auto closeBoth = [=](std::weak_ptr<WebSocketPush> mine,
                               std::weak_ptr<WebSocketPush> other, const Inbox<bool>& entered,
                               const Inbox<bool>& theirs) {
        return [=](const WebSocketPushParam&) {
            // Each callback reports itself and then waits for the other, so both are running when
            // the closing starts. If `close` waited for the other's callback here, the two would
            // wait for each other.
            entered(true);
            theirs.take();
            other.lock()->close();
            mine.lock()->close();
            done(true);
        };
    };
    first->setWebSocketPushCallback(closeBoth(first, second, firstEntered, secondEntered));
    second->setWebSocketPushCallback(closeBoth(second, first, secondEntered, firstEntered));
    first->open();
    second->open();
    ASSERT_TRUE(connections(2));
    // One push reaches both channels, which is why two results are taken.
    server.push(ServerPushOnly(1, {}).pack());
    EXPECT_TRUE(done.take() && done.take());
}

TEST_F(Background, AnActivateReplyThatRacesWithCloseLeavesTheClientOffline) {
    const auto activation = ClientActivateReply(1, ClientActivateReply::Code::OK).pack();
    Config::setLogLevel(Config::INFO);
    for (int round = 0; round < 30; ++round) {
        ann->setWebSocketPushService(push);
        ASSERT_TRUE(connections(1));
        // Leaves many replies under way when `close` runs. One handled late must not bring the
        // client back online, whichever side wins the race.
        for (int i = 0; i < 500; ++i) server.push(activation);
        ann->close();
        ASSERT_TRUE(connections(0));
        ASSERT_EQ(ann->getState(), ClientState::OFFLINE);
        ann = open("ann");
    }
}

TEST_F(Background, TheChannelReconnectsWithBackOffAndCatchesUp) {
    Inbox<int> statuses;
    // An upgrade request waits here until the test supplies a status, so the test decides when the
    // channel may connect. Other requests are served as usual.
    server.setInterceptor([=](const Request& request) {
        return request.isUpgrade ? Response{statuses.take()} : server.serve(request);
    });
    statuses(Response::UPGRADED);
    ann->setWebSocketPushService(push);
    pushes.take();
    ASSERT_TRUE(connections(1));
    // The channel tries to reconnect but gets no status until the next one is supplied, so Bob's
    // change falls in the time without a connection. The push after reconnecting must still name
    // it.
    server.dropPushConnections();

    const auto bob = open("bob");
    sharedCounter(bob)->increase(7);
    bob->syncAndWait();
    statuses(Response::UPGRADED);
    EXPECT_THAT(pushes.take(), ElementsAre(shared));

    answerWith({503});
    ASSERT_TRUE(connections(1));
    server.dropPushConnections();
    ASSERT_TRUE(logged("connect WebSocket server in 9 sec"));
    const util::Stopwatch stopwatch;
    ann->close();
    // Below the 9 seconds of the wait, so `close` has to interrupt it.
    EXPECT_LT(stopwatch.elapsedMillis(), 5000);
}

TEST_F(Background, RefusedCredentialsAreReportedAndNotTriedAgain) {
    Inbox<AuthenticationResult> refusals;
    ann->setAuthentication(user("ann", refusals));
    answerWith({401});
    ann->setWebSocketPushService(push);
    EXPECT_EQ(refusals.take(), AuthenticationResult::INVALID_ACCESS_TOKEN);
    answerWith({499});
    // New credentials alone set off another attempt; the push option is not given again.
    ann->setAuthentication(user("ann", refusals));
    EXPECT_EQ(refusals.take(), AuthenticationResult::INVALID_SERVICE_ID_OR_KEY);
    record();
    ann->setAuthentication(user("ann"));
    pushes.take();
    // Without this line in the log, the attempts came from the new credentials and not from a
    // retry after a refusal.
    EXPECT_THAT(log(), Not(HasSubstr("re-establishing")));
}

TEST_F(Background, TheHeartbeatStopsAtTheAgeLimitAndABadWorkspaceNeverConnects) {
    Inbox<std::string> seen;
    server.setPushObserver(seen);
    // Room for two heartbeats, so exactly two pings are expected although the channel stays open.
    ExtendedConfig::setMaxWebSocketIdleTimeout(2 * WebSocketPush::HEARTBEAT_MILLIS);
    const auto channelTo = [](const char* workspace) {
        auto context = std::make_shared<ClientContext>(workspace, Client(ClientId("c"), 0, 0, {}),
                                                       authentication::narrow(user("u")));
        auto channel = std::make_shared<WebSocketPush>(
            context, [](auto&) {}, nullptr, /*tickMillis=*/1);
        channel->open();
        return channel;
    };
    const auto bad = channelTo("w/../other"), encoded = channelTo("%2e%2e"), good = channelTo("w");
    EXPECT_TRUE(eventually([&] {  // Also when the key is percent-encoded.
        const auto text = log();
        // Searched for twice, since both bad keys must be refused, the plain and the encoded one.
        const std::string refused = "The workspace key would change the path";
        const auto first = text.find(refused);
        return first != std::string::npos && text.find(refused, first + 1) != std::string::npos;
    }));
    EXPECT_EQ(seen.take(), "ping ping1");
    EXPECT_EQ(seen.take(), "ping ping2");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // Dozens of ticks without a ping.
    good->close();
    bad->close();
    encoded->close();
    // The observer's entries are in order, so a third ping during the sleep would be taken here in
    // place of the close.
    EXPECT_THAT(seen.take(), StartsWith("close 1000"));
}

}  // namespace
}  // namespace mirelto
