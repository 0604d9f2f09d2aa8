/*
 * Runs two clients, ann and bob, against a server object that the tests can question, delay or
 * replace, and compares what both sides hold afterwards. A write changes the datatype at once and
 * waits in the client's SQLite file until a sync sends it; served() then reads the server's
 * content for a key. Database faults come from failWrites() and failReads(), which stay on until
 * switched off, while replies are changed through answerWith(), holdReplies() or an interceptor.
 * Work on other threads is awaited with eventually() or an Inbox, so the order of waiting and
 * checking matters.
 */
#include <fmt/format.h>
#include <gmock/gmock.h>

#include "protocol/messages.h"
#include "support/bytes.h"
#include "support/clients.h"
#include "util/atomic.h"

namespace mirelto {
namespace {

using namespace test;

// Gives the base type; a caller picks the concrete message with as<>(), as nextRequest does below
// to list the bundles of a request.
std::shared_ptr<Protocol> decode(const std::string& body) { return Protocol::unpack(body); }

// Clients is a base class, so it is ready before open() runs in the member initialisers and is
// destroyed after ann and bob.
class Synchronization : public testing::Test, public Clients {
protected:
    // The callback keeps one copy of the inbox and the caller gets another, so this works only
    // because copies of an Inbox share their contents. Call it before the sync whose result is
    // wanted, as earlier results are not caught.
    static Inbox<DatatypeResult> resultsOf(IntCounter& watched) {
        Inbox<DatatypeResult> results;
        watched.setStateChangeCallback(
            [results](const auto& param) { results(param->getResult()); });
        return results;
    }

    ClientPtr ann = open("ann");
    ClientPtr bob = open("bob");
};

// Takes each kind through creation, attachment, writes from both sides, a restart, detachment and
// removal. One generator with a fixed seed serves all kinds, so it yields the same numbers on each
// run.
TEST_F(Synchronization, EveryKindGoesThroughItsWholeLife) {
    std::mt19937 random(1);
    for (const auto& kind : KINDS) {
        SCOPED_TRACE(kind.name);
        auto created = datatype(ann, kind);
        ASSERT_TRUE(created->create(Permission::READ_WRITE));
        ASSERT_EQ(writeAtRandom(*created, random), Datatype::OK);
        ASSERT_EQ(ann->syncAndWait(), SyncResult::OK);
        auto attached = datatype(bob, kind);
        // attach() only states the wish; the sync after it fetches the content that the next line
        // compares.
        ASSERT_TRUE(attached->attach() && bob->syncAndWait() == SyncResult::OK);
        EXPECT_EQ(contentOf(*attached), contentOf(*created));

        // Both change it; ann restarts with hers unsent, and hears of bob's by push.
        ASSERT_EQ(writeAtRandom(*created, random), Datatype::OK);
        // The restart replaces the client, so the datatype has to be looked up again in the new
        // one. Ann's unsent writes survive only through her file.
        ann = restart("ann");
        created = datatype(ann, kind);
        ann->setAutoSync(AutoSyncOption(true));
        ann->setWebSocketPushService(WebSocketPushOption(true));
        // Ann's writes must reach the service before bob syncs. If they arrived later, the served
        // content could change after his sync and no longer equal his copy.
        ASSERT_TRUE(eventually([&] { return !ann->hasUpdate(); }));
        ASSERT_EQ(writeAtRandom(*attached, random), Datatype::OK);
        ASSERT_EQ(bob->syncAndWait(), SyncResult::OK);
        EXPECT_EQ(contentOf(*attached), served(kind.name));
        // Bob's copy could be compared at once, but ann gets his write by push on another thread,
        // so hers is polled.
        EXPECT_TRUE(eventually([&] { return contentOf(*created) == served(kind.name); }));

        // Bob leaves, comes back, and deletes it for both.
        ASSERT_TRUE(attached->detach() && bob->syncAndWait() == SyncResult::OK);
        // A detached datatype is dropped by its client, which is why the next line asks for
        // another object before attaching again.
        EXPECT_FALSE(bob->contains(attached));
        attached = datatype(bob, kind);
        ASSERT_TRUE(attached->attach() && bob->syncAndWait() == SyncResult::OK);
        ASSERT_EQ(writeAtRandom(*attached, random), Datatype::OK);
        ASSERT_TRUE(attached->remove() && bob->syncAndWait() == SyncResult::OK);
        // Bob's own sync completes his removal; ann made no call and learns of it by push.
        EXPECT_TRUE(attached->isCompleteState() &&
                    eventually([&] { return created->isCompleteState(); }));
        EXPECT_EQ(served(kind.name), "(none)");
        // Replaces the client on which auto sync and push were turned on, so that the next kind
        // begins with one that this test has not given them.
        ann = restart("ann");
    }
    for (const char* name : {"ann", "bob"}) {
        // Two queries give one line each, so "0\n0\n" means that neither datatypes nor operations
        // are left in the file.
        EXPECT_EQ(sql(name, "SELECT count(*) FROM datatype; SELECT count(*) FROM operation"),
                  "0\n0\n");
    }
}

TEST_F(Synchronization, AKeyConflictIsResolvedByAFreeKeyOrByDiscarding) {
    sharedCounter(ann);
    sharedCounter(ann, "d");
    const auto renamed = counter(bob), discarded = counter(bob, "d");
    const auto results = resultsOf(*renamed);
    // Creating under a key that ann already holds succeeds locally. The conflict shows only at the
    // sync, which itself returns OK and reports KEY_IN_USE through the callback.
    renamed->create(Permission::NONE);
    renamed->increase(5);
    discarded->create(Permission::NONE);
    ASSERT_EQ(bob->syncAndWait(), SyncResult::OK);
    EXPECT_EQ(results.take(), DatatypeResult::KEY_IN_USE);
    // Writes of a datatype in conflict do not count as waiting to be sent, although the 5 is still
    // kept.
    EXPECT_FALSE(bob->hasUpdate());

    auto resolver = renamed->getKeyConflictResolver();
    // Bob's other counter holds "d", and a key of 256 characters is refused. As || goes on only
    // after a false, both calls run and both must fail.
    EXPECT_FALSE(resolver.rename("d") || resolver.rename(std::string(256, 'k')));
    failWrites(true);
    // With the database refusing writes, neither way out may take effect, not even in memory: the
    // lookups below must still find the same objects under their old keys.
    EXPECT_FALSE(resolver.rename("free") || discarded->getKeyConflictResolver().discard());
    failWrites(false);
    EXPECT_TRUE(counter(bob) == renamed && counter(bob, "d") == discarded);

    EXPECT_TRUE(resolver.rename("free") && discarded->getKeyConflictResolver().discard());
    ASSERT_EQ(bob->syncAndWait(), SyncResult::OK);
    EXPECT_EQ(results.take(), DatatypeResult::SUCCESSFULLY_CREATED);
    renamed->increase(1);
    ASSERT_EQ(bob->syncAndWait(), SyncResult::OK);
    // 5 from before the conflict plus 1 from after the renaming: the early write travels with the
    // datatype to its new key.
    EXPECT_EQ(served("free"), "6");
    // A single row shows that discarding also removed the other counter from bob's file.
    EXPECT_EQ(sql("bob", "SELECT key FROM datatype"), "free\n");
}

TEST_F(Synchronization, ALateKeyConflictDoesNotHitTheKeysNextHolder) {
    sharedCounter(ann);
    const auto renamed = counter(bob);
    renamed->create(Permission::NONE);
    record();
    bob->syncAndWait();
    // The old key is free once the first counter is called "mine", so a second counter can take it
    // and start to attach.
    ASSERT_TRUE(renamed->getKeyConflictResolver().rename("mine") && counter(bob)->attach());

    // Serves the first request again and hands its reply to bob's next sync. That reply concerns
    // the datatype that held the key back then, not the one holding it now.
    answerWith(server.serve(requests.take()));
    bob->syncAndWait();
    // Neither counter may move: the new holder is still attaching and the renamed one still waits
    // to be created.
    EXPECT_EQ(counter(bob)->getState(), DatatypeState::ATTACHING);
    EXPECT_EQ(renamed->getState(), DatatypeState::LOCALLY_STORED);
}

TEST_F(Synchronization, TheServiceEnforcesKeysAndPermissions) {
    const auto owned = sharedCounter(ann), guest = sharedCounter(bob);
    const auto results = resultsOf(*guest);
    owned->setPublicAccess(Permission::READ);
    sharedCounter(ann, "private")->setPublicAccess(Permission::NONE);
    ann->syncAndWait();
    // Bob has not heard of the read-only access yet, so the write is accepted locally. The sync
    // then has it refused and resets his copy to the served content: value 0, no write permission,
    // nothing left to send.
    guest->increase(5);
    bob->syncAndWait();
    EXPECT_EQ(results.take(), DatatypeResult::RESET_BY_SNAPSHOT);
    EXPECT_TRUE(guest->getValue() == 0 && !guest->hasWritePermission() && !bob->hasUpdate());

    // A key that exists but is closed to bob and a key that does not exist must give different
    // results.
    for (const auto& [key, expected] : {std::pair("private", DatatypeResult::NOT_PERMITTED),
                                        {"unknown", DatatypeResult::ATTACH_FAILED}}) {
        const auto refusals = resultsOf(*counter(bob, key));
        counter(bob, key)->attach();
        bob->syncAndWait();
        EXPECT_EQ(refusals.take(), expected);
    }
    // For an anonymous user create() refuses at once, without a sync.
    bob->setAuthentication(Authentication::createAnonymousOmrelOAuth());
    EXPECT_FALSE(counter(bob, "new")->create(Permission::NONE));
}

TEST_F(Synchronization, TheStandInRefusesAGapOrAnotherClientsOperation) {
    // The fields are epoch, clock, client number and sequence number. The first id jumps ahead in
    // the sequence; the second carries client number 2.
    const std::pair<const char*, OperationId> forgeries[] = {
        {"gap", {MIN_EPOCH, 1, 1, MIN_SEQUENCE + 5}},
        {"foreign", {MIN_EPOCH, 1, 2, MIN_SEQUENCE + 1}}};
    for (const auto& [key, id] : forgeries) {
        const auto forged = sharedCounter(ann, key);
        forged->getImpl()->setOperationId(id);
        // Puts the acknowledged number level with the forged one, so the client itself sees
        // nothing missing before its next write and leaves the refusal to the service.
        forged->getImpl()->setCheckPoint({1, id.getSequenceNum()});
        forged->increase(1);
        ann->syncAndWait();
        EXPECT_TRUE(forged->isCompleteState()) << key;
        EXPECT_EQ(served(key), "0");
    }
}

TEST_F(Synchronization, WritesLeftUnsentForFourEpochsAreDropped) {
    const auto stale = sharedCounter(ann);
    stale->increase(5);
    // Only the service moves on; ann learns of the new epoch at her next sync, with the 5 still
    // unsent.
    for (int i = 0; i < OLD_EPOCH; ++i) server.getService().advanceEpoch();
    ASSERT_EQ(ann->syncAndWait(), SyncResult::OK);
    // The result is 1 and not 6: the sync succeeded but took the 5 back.
    EXPECT_EQ(stale->increase(1), 1);
    ASSERT_EQ(ann->syncAndWait(), SyncResult::OK);
    EXPECT_EQ(served(), "1");
}

TEST_F(Synchronization, AFileRolledBackBehindTheServiceIsReportedOnce) {
    // Counts the reports in the whole log so far. Each search starts one character past the last
    // hit, or it would find the same one forever.
    const auto reports = [this] {
        const auto text = log();
        int found = 0;
        for (auto at = text.find("lost writes"); at != std::string::npos;
             at = text.find("lost writes", at + 1)) {
            ++found;
        }
        return found;
    };
    // The service acknowledges more than a new attachment has written.
    auto shared = sharedCounter(ann);
    shared->increase(1);
    ASSERT_EQ(ann->syncAndWait(), SyncResult::OK);
    ASSERT_TRUE(shared->detach() && ann->syncAndWait() == SyncResult::OK);
    shared = sharedCounter(ann);
    sharedCounter(bob)->increase(1);
    ASSERT_EQ(bob->syncAndWait(), SyncResult::OK);
    shared->increase(1);
    ASSERT_EQ(pull(ann, shared), SyncResult::OK);
    // Attaching again is not a loss, so it must stay silent even though the acknowledged number is
    // ahead of the new attachment.
    EXPECT_EQ(reports(), 0);

    // An SQLite database in WAL mode may be spread over three files that belong together. The
    // target's are removed first, since an old -wal left beside another main file would not match
    // it.
    const auto copyFile = [](const std::filesystem::path& from, const std::filesystem::path& to) {
        for (const char* suffix : {"", "-wal", "-shm"}) {
            std::filesystem::remove(to.string() + suffix);
            if (std::filesystem::exists(from.string() + suffix)) {
                std::filesystem::copy_file(from.string() + suffix, to.string() + suffix);
            }
        }
    };
    ann->close();
    copyFile(fileOf("ann"), directory() / "older.db");
    ann = open("ann");
    // These three writes are acknowledged by the service but are not in the older copy. Once that
    // copy is put back, the client no longer knows of them.
    for (int i = 0; i < 3; ++i) counter(ann)->increase(1);
    ASSERT_EQ(ann->syncAndWait(), SyncResult::OK);
    ann->close();
    copyFile(directory() / "older.db", fileOf("ann"));
    ann = open("ann");
    counter(ann)->increase(1);  // Takes a number again, which the service drops as a repeat.
    ASSERT_EQ(ann->syncAndWait(), SyncResult::OK);
    const auto held = std::stoi(served());
    // The second write must get a number beyond the acknowledged one. Were it still in the used
    // range, it would be dropped too and the served value would stay at held.
    counter(ann)->increase(1);
    ASSERT_EQ(ann->syncAndWait(), SyncResult::OK);
    EXPECT_EQ(served(), std::to_string(held + 1));
    // Two syncs have followed the rollback, yet the loss is reported once.
    EXPECT_EQ(reports(), 1);
    // The copy was made at MIN_SEQUENCE + 3. Three writes took the service to + 6, while the
    // rolled back client had given only + 4.
    EXPECT_THAT(log(), testing::HasSubstr(fmt::format(
                           "] c lost writes from its file: the service has acknowledged sequence "
                           "number {}, but the last that this client gave is {}.",
                           MIN_SEQUENCE + 6, MIN_SEQUENCE + 4)));
}

TEST_F(Synchronization, AReplyThatCannotBeStoredIsUndoneWhole) {
    const auto owned = sharedCounter(ann);
    owned->increase(3);
    ann->syncAndWait();
    const auto joining = counter(bob);
    joining->attachOrCreate(Permission::NONE);
    // Taken after attachOrCreate(), so the failed sync must bring back the waiting request as well
    // as the content.
    const auto before = fingerprintOf(*joining);
    failWrites(true);
    EXPECT_EQ(bob->syncAndWait(), SyncResult::APPLY_fAILED);
    failWrites(false);
    EXPECT_EQ(fingerprintOf(*joining), before);
    EXPECT_EQ(bob->syncAndWait(), SyncResult::OK);
    // 3 from ann plus 1: the second sync fetched everything that the first one had to undo.
    EXPECT_EQ(joining->increase(1), 4);
}

TEST_F(Synchronization, ADatatypeThatCannotBeRolledBackRefusesWritesAndIsLoadedAgain) {
    const auto owned = sharedCounter(ann);
    owned->increase(3);
    ann->syncAndWait();
    const auto lost = sharedCounter(bob);
    owned->increase(1);
    ann->syncAndWait();
    failReads(true);  // Neither the reply can be stored, nor the stored form read back.
    EXPECT_EQ(pull(bob, lost), SyncResult::APPLY_fAILED);
    failReads(false);

    auto code = Datatype::OK;
    // Read after the failure, because the test cares only that the refused write returns this
    // value unchanged.
    const auto held = lost->getValue();
    EXPECT_EQ(lost->increase(1, code), held);
    EXPECT_EQ(code, Datatype::DATABASE_ERROR);
    EXPECT_FALSE(bob->contains(lost));
    const auto again = counter(bob);
    EXPECT_NE(again, lost);
    // The new object comes from bob's file, which still has the 3 from before the failed pull. The
    // next pull brings ann's 1, and one more makes 5.
    EXPECT_TRUE(again->isWorking() && again->getValue() == 3);
    EXPECT_EQ(pull(bob, again), SyncResult::OK);
    EXPECT_EQ(again->increase(1), 5);
}

TEST_F(Synchronization, OperationsThatCannotBeReadMakeItFail) {
    sharedCounter(ann)->increase(1);
    // After the restart the write exists only in the file, so spoiling the row there reaches what
    // the sync has to send.
    ann = restart("ann");
    sql("ann", "UPDATE operation SET snapshot = x'63'");
    EXPECT_EQ(ann->syncAndWait(), SyncResult::SYNC_FAILED);
    EXPECT_EQ(served(), "0");
}

TEST_F(Synchronization, AReplyOfAnotherKindFailsAndARepeatedRequestDoesNoHarm) {
    sharedCounter(ann)->increase(1);
    // The service handles the request, but the client gets its own request back as the reply. The
    // write has arrived and the client cannot know it, so the next sync sends it again; the served
    // value must be 1, not 2.
    server.setInterceptor([this](const Request& request) {
        server.serve(request);
        return Response{200, request.body};
    });
    EXPECT_EQ(ann->syncAndWait(), SyncResult::SYNC_FAILED);
    record();
    EXPECT_EQ(ann->syncAndWait(), SyncResult::OK);
    EXPECT_EQ(served(), "1");
}

TEST_F(Synchronization, ThousandsOfBundlesApplyOnAFewThreadsThoughOneThrows) {
    // Notes the thread on which createParam() is called and, for one counter, throws from there.
    // The probes share one set through a shared_ptr, so the ids can be read however long a probe
    // lives.
    struct Probe final : BaseUpdateCallback {
        Probe(std::shared_ptr<util::Atomic<std::set<pid_t>>> seen, bool failing)
            : threads(std::move(seen)), throws(failing) {}
        std::shared_ptr<BaseUpdateParam> createParam(std::shared_ptr<Datatype>) override {
            threads->with([](auto& ids) { ids.insert(gettid()); });
            if (throws) throw std::runtime_error("from the host");
            return nullptr;
        }
        void invoke(std::shared_ptr<BaseUpdateParam>) override {}

        std::shared_ptr<util::Atomic<std::set<pid_t>>> threads;
        bool throws;
    };
    const auto threads = std::make_shared<util::Atomic<std::set<pid_t>>>();
    std::vector<std::shared_ptr<IntCounter>> counters;
    for (int i = 0; i < 2000; ++i) {
        counters.push_back(counter(ann, std::to_string(i)));
        counters.back()->setUpdateCallback(new Probe(threads, i == 0));
        counters.back()->create(Permission::NONE);
    }
    // One exception makes the whole sync report failure, but it stops only its own counter: 2000 -
    // 1 go on working.
    EXPECT_EQ(ann->syncAndWait(), SyncResult::APPLY_fAILED);
    EXPECT_EQ(std::count_if(counters.begin(), counters.end(), std::mem_fn(&Datatype::isWorking)),
              1999);
    EXPECT_LE(threads->get().size(), 8U);
}

TEST_F(Synchronization, DatatypesTakeTurnsWhenARequestCannotHoldThemAll) {
    for (const char* key : {"a", "b", "c", "idle"}) sharedCounter(ann, key);
    for (const char* key : {"a", "b", "c"}) counter(ann, key)->increase(1);
    // Each request is answered with an error, so the three writes stay unsent and compete again
    // for the next request.
    answerWith({503});
    // Makes one sync and names the counters in its request, in the order of their bundles, by
    // matching UUIDs.
    const auto nextRequest = [&] {
        ann->syncAndWait();
        std::string keys;
        const auto request = decode(requests.take().body);
        for (const auto& bundle : request->as<ClientPushPullRequest>()->getOperationQueuePacks()) {
            for (const char* key : {"a", "b", "c"}) {
                if (counter(ann, key)->getImpl()->getUuid() == bundle.getUuid()) keys += key;
            }
        }
        return keys;
    };
    ExtendedConfig::setMaxPushPullSize(8);  // Two operations, exactly.
    // Each request starts where the last one stopped and wraps around: a and b, then c and a, then
    // b and c.
    for (const char* expected : {"ab", "ca", "bc"}) EXPECT_EQ(nextRequest(), expected);
    ExtendedConfig::setMaxPushPullSize(0);
    // Even with no room at all one bundle goes out, or nothing would ever be sent. The turn
    // carries on from "bc", so a is first.
    for (const char* expected : {"a", "b", "c", "a"}) EXPECT_EQ(nextRequest(), expected);
}

TEST_F(Synchronization, FinishedRequestsAreSweptAwayAndCloseStillWaitsForTheRest) {
    Config::setLogLevel(Config::TRACE);
    holdReplies();
    Inbox<SyncResult> held;
    ASSERT_TRUE(ann->sync(held));
    // The first request must have reached the holding interceptor before it is replaced, or it
    // would be answered like the others.
    requests.take();
    server.setInterceptor([this](const Request& request) { return server.serve(request); });
    // With nothing to send, and sent all the same.
    for (int i = 0; i < 100; ++i) ASSERT_EQ(ann->syncAndWait(), SyncResult::OK);
    EXPECT_TRUE(eventually([&] {
        // 99 will do as well, so the last request need not be part of the sweep.
        return testing::Value(log(), testing::ContainsRegex("removed (99|100) finished"));
    }));

    auto closing = std::async(std::launch::async, [&] { ann->close(); });
    // close() blocks, so it runs on its own thread. The offline state shows that it has begun, and
    // only then is the held reply let go.
    ASSERT_TRUE(eventually([&] { return ann->getState() == ClientState::OFFLINE; }));
    release();
    closing.get();
    // empty() is asked first because take() alone could hide a callback that came after close()
    // had returned.
    EXPECT_TRUE(!held.empty() && held.take() == SyncResult::OK);
}

TEST_F(Synchronization, CloseWaitsForRunningRequestsAndTheirCallbacks) {
    sharedCounter(ann)->increase(1);
    holdReplies();
    Inbox<SyncResult> results;
    ASSERT_TRUE(ann->sync(results) && ann->sync(results));
    auto closing = std::async(std::launch::async, [&] { ann->close(); });
    ASSERT_TRUE(eventually([&] { return ann->getState() == ClientState::OFFLINE; }));
    // One release for each of the two held replies; close() waits for both.
    release();
    release();
    closing.get();
    for (int i = 0; i < 2; ++i) EXPECT_TRUE(!results.empty() && results.take() == SyncResult::OK);
    // The acknowledgement must have been stored before close() returned, or the reopened client
    // would still have the write to send.
    EXPECT_FALSE(open("ann")->hasUpdate());
}

}  // namespace
}  // namespace mirelto
