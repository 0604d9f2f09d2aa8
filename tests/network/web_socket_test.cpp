/*
 * Drives WebSocket against a local service and checks what its delegator hears, what the peer sees
 * and how an open can fail. The fixture ties together the service, a shared listener and a socket
 * that stays unopened until a test opens it. Callbacks come on another thread, so the listener
 * puts them into inboxes and the tests take entries in the order they expect. The server's side is
 * watched by polling its connection count or through an observer inbox.
 */
#include "network/web_socket.h"

#include <gmock/gmock.h>

#include "support/bytes.h"
#include "support/local_service.h"
#include "util/clock.h"

namespace mirelto {
namespace {

using namespace testing;

// The limit for an open that should not run out of time, a hundred times the 200 that the silent
// handshake gets.
constexpr int PATIENT = 20'000;

struct Listener final : WebSocketDelegator {
    void onOpen() override {
        // Runs before the event is recorded, so a hook that blocks here gives a later callback the
        // chance to be recorded first.
        beforeOpen();
        events("open");
    }
    void onFail(int status, const std::string&) override {
        events("fail " + std::to_string(status));
    }
    void onClose() override { events("close"); }
    void onMessage(const ByteArray& bytes) override { messages(test::asText(bytes)); }
    void breakBackOff() override {}

    std::function<void()> beforeOpen = [] {};
    test::Inbox<std::string> events, messages;
};

class Sockets : public Test, public test::LocalService {
protected:
    bool connected(std::size_t count) {
        return test::eventually([&] { return server.countPushConnections() == count; });
    }

    // Declared before the socket, which is built from it.
    std::shared_ptr<Listener> listener = std::make_shared<Listener>();
    WebSocket socket{server.getWebSocketAddress() + "/path", listener};
};

TEST_F(Sockets, OpensExchangesPingsAndCloses) {
    test::Inbox<std::string> seen;
    server.setPushObserver(seen);
    record();
    socket.addHeader("X-Name", "first");
    socket.addHeader("X-Name", "second");
    EXPECT_FALSE(socket.ping());
    ASSERT_TRUE(socket.openAndWait(PATIENT) && socket.openAndWait(PATIENT) && socket.isOpen());
    EXPECT_EQ(listener->events.take(), "open");
    EXPECT_EQ(requests.take().header("X-Name"), "first");

    listener->messages.take();  // The activate reply.
    ASSERT_TRUE(connected(1));
    server.push(test::hex("'down'"));
    EXPECT_EQ(listener->messages.take(), "down");
    socket.ping();
    socket.send(test::hex("'up'"));
    socket.ping();
    socket.close();
    // The peer sees these in the order of the calls. The ping refused before the open used up no
    // number, so the first one sent is ping1.
    for (const char* event :
         {"ping ping1", "message up", "ping ping2", "close 1000 This connection is closing."}) {
        EXPECT_EQ(seen.take(), event);
    }
    EXPECT_TRUE(connected(0));
    EXPECT_FALSE(socket.openAndWait(PATIENT) || socket.ping());
    // Neither the second openAndWait nor this side's own close has added an event.
    EXPECT_TRUE(listener->events.empty());
}

TEST_F(Sockets, APeerThatPingsFasterThanItReadsIsAnsweredAtItsPace) {
    test::Inbox<std::string> seen;
    server.setPushObserver(seen);
    ASSERT_TRUE(socket.openAndWait(PATIENT) && connected(1));
    listener->messages.take();  // The activate reply.
    for (const std::string payload : {"abc", ""}) {
        server.floodPings(100'000, payload);
        server.push(test::hex("'after'"));
        EXPECT_EQ(listener->messages.take(), "after");
    }
    // The peak over both floods, 200,000 pings in total, so pending answers may not pile up with
    // the number of pings.
    EXPECT_LE(socket.getMostMessagesHeld(), 16U);
    socket.ping();
    EXPECT_EQ(seen.take(), "ping ping1");
}

TEST_F(Sockets, ACloseIsNotDeliveredAheadOfItsOpen) {
    listener->beforeOpen = [this] {
        ASSERT_TRUE(test::eventually([&] { return !socket.isOpen(); }));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));  // A chance to overtake.
    };
    // openAndWait has to return while onOpen is still held, because only the drop below lets
    // beforeOpen finish.
    ASSERT_TRUE(socket.openAndWait(PATIENT) && connected(1));
    server.dropPushConnections();
    EXPECT_EQ(listener->events.take(), "open");
    EXPECT_EQ(listener->events.take(), "close");
}

TEST_F(Sockets, ClosingAtAnyMomentLeavesNoConnection) {
    for (int round = 0; round < 40; ++round) {
        WebSocket brief(server.getWebSocketAddress(), listener);
        const auto opened = brief.open(PATIENT);
        // The wait grows from 0 to 39 * 39 * 20 = 30,420 microseconds, with the short waits
        // closest together, so close lands before, during and after the handshake.
        opened.wait_for(std::chrono::microseconds(round * round * 20));
        server.push(test::hex("00"));
        brief.close();
        // Closing must settle the future by the time it returns, whatever the outcome, or someone
        // waiting on it could hang.
        EXPECT_EQ(opened.wait_for(std::chrono::seconds(0)), std::future_status::ready);
    }
    // The one connection counted is this socket's own, so none of the forty is left.
    ASSERT_TRUE(socket.openAndWait(PATIENT));
    EXPECT_TRUE(connected(1));
}

TEST_F(Sockets, ARefusedOrSilentHandshakeFailsWithItsStatus) {
    answerWith({499});
    EXPECT_FALSE(socket.openAndWait(PATIENT));
    EXPECT_EQ(listener->events.take(), "fail 499");

    holdReplies();
    WebSocket impatient(server.getWebSocketAddress(), listener);
    const util::Stopwatch stopwatch;
    EXPECT_FALSE(impatient.openAndWait(200));
    EXPECT_LT(stopwatch.elapsedMillis(), 2'000);  // Not held up by a peer that says no goodbye.
    EXPECT_EQ(listener->events.take(), "fail 0");
    release();
}

TEST_F(Sockets, ABadAddressOrHeaderIsNotEvenTried) {
    record();
    EXPECT_FALSE(WebSocket("not a uri", listener).openAndWait(PATIENT));
    // Sent as it stands, the value would end its line and add a second header.
    socket.addHeader("X-Token", "secret\r\nX-Forged: 1");
    EXPECT_FALSE(socket.openAndWait(PATIENT));
    EXPECT_TRUE(requests.empty());
    EXPECT_THAT(log(), AllOf(HasSubstr("line break"), Not(HasSubstr("secret"))));
}

TEST_F(Sockets, AnUntrustedCertificateAndOneForAnotherHostAreRefused) {
    // This certificate is trusted, so only the host name check can refuse it.
    const auto misnamed = standin::Certificate::generate("DNS:elsewhere.invalid");
    trust(misnamed);
    const standin::Server other(misnamed);
    // Keeps the colon: an address ending in ":4433" gives ":4433", ready to follow another host.
    const auto port = other.getWebSocketAddress().substr(other.getWebSocketAddress().rfind(':'));
    for (const auto& address :
         {server.getWebSocketAddress(), other.getWebSocketAddress(), "wss://localhost" + port}) {
        WebSocket refused(address, listener);
        EXPECT_FALSE(refused.openAndWait(PATIENT)) << address;
        EXPECT_EQ(listener->events.take(), "fail 0");
    }
}

// The setting is read once in a process, so this runs in one of its own.
TEST(SocketsDeathTest, TheNetworkLogShowsNoCredential) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto connect = [] {
        // The death test matches only stderr, so stdout is joined to it and log lines written to
        // either are checked.
        dup2(STDERR_FILENO, STDOUT_FILENO);
        Config::enableNetworkLog(true);
        test::LocalService service;
        // One accepted and one refused handshake, since the header is sent in both.
        for (const int status : {test::Response::UPGRADED, 401}) {
            service.answerWith({status});
            WebSocket socket(service.server.getWebSocketAddress(), {});
            socket.addHeader("Authorization", "secret");
            socket.openAndWait(PATIENT);
        }
    };
    EXPECT_EXIT((connect(), std::exit(0)), ExitedWithCode(0),
                AllOf(HasSubstr("[connect]"), Not(HasSubstr("secret"))));
}

}  // namespace
}  // namespace mirelto
