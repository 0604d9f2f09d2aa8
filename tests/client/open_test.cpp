/*
 * Drives a client through its first open against a local service whose replies can be held back,
 * replaced or recorded, and whose clients' file writes can be made to fail. Opening gives the
 * client and its earlier datatypes their number, so the tests interrupt it at various points and
 * then retry or restart from the file. The value that the service ends up with shows whether a
 * write was lost or counted twice.
 */
#include <gmock/gmock.h>

#include "protocol/messages.h"
#include "support/bytes.h"
#include "support/clients.h"

namespace mirelto {
namespace {

using namespace test;

class Open : public testing::Test, public Clients {};

TEST_F(Open, OneRequestServesEveryCallAndNoneIsNeededAgain) {
    auto ann = obtain("ann");
    // Before the first open both calls are refused; the same `setAutoSync` succeeds further down.
    EXPECT_FALSE(ann->sync(nullptr) || ann->setAutoSync(AutoSyncOption(false)));
    holdReplies();
    Inbox<ClientResult> results;
    // Two opens, one by future and one by callback, overlap while the reply is held, and both must
    // be answered by the one request.
    const auto first = ann->open();
    ann->open(results);
    EXPECT_THAT(requests.take().body,
                testing::HasSubstr("\x02\xDA"));  // The sync type, then the description.
    EXPECT_STREQ(ann->getStateAsString(), "Offline");
    release();
    EXPECT_TRUE(ann->setAutoSync(AutoSyncOption(false)));  // It has waited for the open.
    EXPECT_EQ(first.get(), ClientResult::OK);
    EXPECT_EQ(results.take(), ClientResult::OK);

    ann->close();
    EXPECT_EQ(ann->openAndWait(), ClientResult::CLIENT_CLOSED);
    EXPECT_EQ(ann->syncAndWait(), SyncResult::SYNC_FAILED);
    EXPECT_EQ(open("ann")->getState(), ClientState::ONLINE);
    // One request was taken above, so an empty inbox means that neither the second open nor the
    // restarted client, which is online again, sent another.
    EXPECT_TRUE(requests.empty());
}

TEST_F(Open, AFailedAttemptSaysWhyAndCanBeRepeated) {
    const auto frame = [](const Protocol& message) {
        return Response{200, asText(message.pack())};
    };
    // Two plain HTTP failures, a well-formed message of the wrong kind, and a create reply that
    // carries a refusal. Only the refusal has a result of its own.
    const std::pair<Response, ClientResult> cases[] = {
        {{503}, ClientResult::NETWORK_ERROR},
        {{401}, ClientResult::NETWORK_ERROR},
        {frame(ClientDeactivate(1)), ClientResult::NETWORK_ERROR},
        {frame(ClientCreateReply(1, ClientCreateReply::Code::OWNER_NOT_MATCHED, 0, UUID())),
         ClientResult::OWNER_NOT_MATCHED},
    };
    const auto ann = obtain("ann");
    // The same client goes through all rows, so each attempt also shows that the failure before it
    // left the client able to open.
    for (const auto& [response, expected] : cases) {
        answerWith(response);
        EXPECT_EQ(ann->openAndWait(), expected);
    }
    record();
    EXPECT_EQ(ann->openAndWait(), ClientResult::OK);
}

TEST_F(Open, WritesFromBeforeTheFirstOpenReachTheServiceWhereverItBreaksOff) {
    for (const int writesStored : {0, 1, 2, 3}) {
        for (const bool restarts : {false, true}) {
            // Client and keys are named after the round, so the eight rounds share neither files
            // nor values on the service.
            const auto name =
                std::to_string(writesStored) + (restarts ? " restarting" : " retrying");
            auto client = obtain(name);
            for (const char* suffix : {"a", "b"}) {
                counter(client, name + suffix)->create(Permission::NONE);
                counter(client, name + suffix)->increase(1);
            }
            failWritesAfter(writesStored);  // The client's row, then one write for each datatype.
            EXPECT_EQ(client->openAndWait(),
                      writesStored == 3 ? ClientResult::OK : ClientResult::DATABASE_ERROR);
            failWrites(false);
            // The failed open leaves the counter writable: 1 from before, plus 1.
            EXPECT_EQ(counter(client, name + "b")->increase(1), 2) << name;

            if (restarts) {
                client->close();
                client = obtain(name);
                // Its options may start synchronizing with no further open.
                const bool numbered =
                    counter(client, name + "b")->getImpl()->getClientNum() != MIN_SESSION;
                // Once the client's row is stored, a restart has to number "b" too, even in the
                // rounds where the write for "b" itself failed.
                EXPECT_EQ(numbered, writesStored > 0) << name;
            }
            EXPECT_EQ(client->openAndWait(), ClientResult::OK) << name;
            EXPECT_EQ(counter(client, name + "b")->increase(1), 3) << name;
            EXPECT_EQ(client->syncAndWait(), SyncResult::OK) << name;
            // "a" was increased once and "b" three times, so the two values read "1" and "3" side
            // by side.
            EXPECT_EQ(served(name + "a") + served(name + "b"), "13") << name;
        }
    }
}

TEST_F(Open, AWriteMadeWhileItCompletesIsNeitherRefusedNorLost) {
    const auto ann = obtain("ann");
    for (int i = 0; i < 100; ++i) counter(ann, std::to_string(i));  // Renumbered ahead of ours.
    const auto busy = counter(ann);
    busy->create(Permission::NONE);

    const auto opened = ann->open();
    auto code = Datatype::OK;
    // The short wait paces the writes, and the loop ends at the first refused write or when the
    // open is done.
    while (code == Datatype::OK &&
           opened.wait_for(std::chrono::microseconds(100)) != std::future_status::ready) {
        busy->increase(1, code);
    }
    EXPECT_EQ(code, Datatype::OK);
    const auto written = contentOf(*busy);
    // Restarting reads everything back from the file, so a write that had reached only memory
    // would be missing from what is served.
    EXPECT_EQ(restart("ann")->syncAndWait(), SyncResult::OK);
    EXPECT_EQ(served(), written);
}

TEST_F(Open, ADatatypeFromBeforeTheFirstOpenKeepsItsNumberThroughARollback) {
    const auto ann = obtain("ann");
    const auto early = counter(ann);
    early->create(Permission::NONE);
    early->increase(2);
    ASSERT_EQ(ann->openAndWait(), ClientResult::OK);
    failWrites(true);
    // The reply cannot be stored and is rolled back, but the number given by the earlier open must
    // survive, or the next sync could not deliver the writes.
    EXPECT_EQ(ann->syncAndWait(), SyncResult::APPLY_fAILED);
    failWrites(false);
    EXPECT_EQ(early->increase(1), 3);
    EXPECT_EQ(ann->syncAndWait(), SyncResult::OK);
    EXPECT_TRUE(early->hasWritePermission());
    EXPECT_EQ(served(), "3");
}

TEST_F(Open, ClosingAnOfflineClientTearsItDownToo) {
    sharedCounter(open("ann"));
    obtain("ann")->close();
    auto ann = obtain("ann");  // It has its number, so the options start without an open.
    answerWith({503});
    const auto survivor = counter(ann);
    ASSERT_TRUE(ann->setAutoSync(AutoSyncOption(true)));
    survivor->increase(1);
    // Waits until automatic synchronization has really sent something, so the close meets it at
    // work.
    requests.take();
    ann->close();
    forget("ann");
    ann = nullptr;

    EXPECT_EQ(survivor->getState(), DatatypeState::MEMORY_ONLY);
    EXPECT_EQ(survivor->increase(1), 2);
    // The increase before the close was stored; the one after it changed only the survivor, which
    // is at 2.
    EXPECT_EQ(counter(obtain("ann"))->getValue(), 1);
}

TEST_F(Open, EachClientKeepsToItsWorkspaceWithSharedCredentials) {
    const auto shared = user("ann");
    auto code = MireltoManager::OK;
    const auto first = MireltoManager::getMirelto(shared, "first", "one", code);
    // Obtained before `first` sends anything, so a workspace remembered in the shared credentials
    // would by now be the wrong one.
    const auto second = MireltoManager::getMirelto(shared, "second", "two", code);
    record();
    first->setWebSocketPushService(WebSocketPushOption(true));
    ASSERT_EQ(first->openAndWait(), ClientResult::OK);
    EXPECT_EQ(first->syncAndWait(), SyncResult::OK);
    for (int i = 0; i < 3; ++i)
        EXPECT_THAT(requests.take().target, testing::StartsWith("/v1/workspaces/first/"));
    first->close();
    second->close();
}

}  // namespace
}  // namespace mirelto
