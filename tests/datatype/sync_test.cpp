/*
 * Takes one replica of an integer counter through replies, pushes, error codes, epoch changes and
 * restarts, and checks that what it reports, holds and stores still agrees. The fixture's
 * callbacks turn state changes, updates and errors into strings in `events`, which a test takes in
 * the order they came. A test writes to the counter, builds a bundle with the helpers of
 * `Replica`, hands it over with `apply` or `receive`, and looks at the value, the stored row and
 * the unsent operations. Many checks follow a `restart`, so that they see what was stored and not
 * just what was in memory.
 */
#include <gmock/gmock.h>

#include "support/replica.h"
#include "support/waiting.h"
#include "util/scope_guard.h"

namespace mirelto {
namespace {

using namespace test;
using State = ExtendedState;

OperationPtr error(std::int32_t code) { return std::make_shared<OperationError>(code); }

class Sync : public testing::Test {
protected:
    void SetUp() override {
        // The lambda keeps its own copy of the inbox while the tests read from `events`, so copies
        // of an `Inbox` have to share one queue. The number is the result code: ATTACHED 11
        // follows a create, ATTACHED 10 an attach.
        counter->setStateChangeCallback([inbox = events](const auto& param) {
            inbox(fmt::format("{} {}", param->getStateAsString(),
                              static_cast<int>(param->getResult())));
        });
        counter->setUpdateCallback([inbox = events](const auto& param) {
            inbox(fmt::format("update {}", param->getDatatype()->getValue()));
        });
        counter->setErrorCallback([inbox = events](const auto& param) {
            inbox(fmt::format("error {}", param->getErrorCode()));
        });
    }

    // Takes the ATTACHED event off the inbox, so that the test's next `take` gets an event of its
    // own. A failing ASSERT leaves just this function; the test goes on.
    void becomeAttached() {
        counter.attached();
        ASSERT_EQ(events.take(), "ATTACHED 11");
    }

    Inbox<std::string> events;
    Replica<IntCounter> counter{1};
};

TEST_F(Sync, AnAttachTakesTheServicesIdentityAndVoidsOurCreate) {
    counter->attachOrCreate(Permission::NONE);
    // The property names UUID 7,7 but the bundle 5,5, and it is the bundle's that the replica must
    // take over.
    const auto property = DatatypeProperty(UUID(7, 7), ACE(Permission::READ_WRITE)).pack();
    // Payloads are hex: the snapshot's 28 is 40, and the operation behind it adds 2, hence the
    // update to 42.
    const Bundle reply(UUID(5, 5), "key", 1, MIN_EPOCH,
                       OperationQueue({counter.snapshot("28", 9, property), remote(11, "02", 10)}),
                       {6, MIN_SEQUENCE}, {}, Bundle::ATTACH | Bundle::SNAPSHOT);
    ASSERT_TRUE(counter.apply(reply));
    EXPECT_EQ(events.take(), "ATTACHED 10");
    EXPECT_EQ(events.take(), "update 42");

    // The create was never needed, so nothing is left to send and its sequence number is free
    // again: the first write gets MIN_SEQUENCE + 1.
    counter.restart();
    EXPECT_EQ(counter.impl().getUuid(), UUID(5, 5));
    EXPECT_FALSE(counter.impl().hasUpdate());
    EXPECT_EQ(counter->increase(1), 43);
    EXPECT_EQ(counter.unsent().front()->getSequenceNum(), MIN_SEQUENCE + 1);
}

TEST_F(Sync, ADetachOrADeleteEndsWithTheRowsGone) {
    becomeAttached();
    counter->detach();
    EXPECT_FALSE(counter.apply(counter.reply({remote(11, "01")}, Bundle::DETACH)));
    EXPECT_TRUE(counter.apply(counter.reply({}, Bundle::DETACH)));
    EXPECT_EQ(events.take(), "MEMORY_ONLY 12");
    EXPECT_FALSE(counter.helper->row);
    EXPECT_FALSE(counter.receive({remote(11, "01")}));

    // The callbacks are set on the datatype inside the old replica, so `SetUp` has to run again
    // for the new one.
    counter = Replica<IntCounter>(1);
    SetUp();
    counter->create(Permission::NONE);
    counter->remove();
    // The last argument is how many of our operations the reply acknowledges, here the create and
    // the delete.
    EXPECT_TRUE(counter.apply(counter.reply({}, Bundle::CREATE | Bundle::DELETE, 2)));
    EXPECT_EQ(events.take(), "MEMORY_ONLY 13");
    EXPECT_FALSE(counter.helper->row);
}

TEST_F(Sync, APushCountsOnlyIfItIsAboutTheDatatypeThatWeEndUpWith) {
    for (const bool attaches : {true, false}) {
        counter = Replica<IntCounter>(1);
        counter->attachOrCreate(Permission::NONE);
        // Until the reply comes, the replica cannot know which identity it will end up with, so a
        // push about another UUID is accepted. If the reply attaches us to 5,5, the push's 50 is
        // ahead of the reply's 5 and there is more to fetch. If it creates our own datatype, the
        // push was about another one and counts for nothing.
        EXPECT_TRUE(counter.impl().applyServerPushOnly(UUID(5, 5), {50, 0}));
        const Bundle attached(UUID(5, 5), "key", 1, MIN_EPOCH,
                              OperationQueue({counter.snapshot("00")}), {5, MIN_SEQUENCE}, {},
                              Bundle::ATTACH | Bundle::SNAPSHOT);
        ASSERT_TRUE(counter.apply(attaches ? attached : counter.reply({}, Bundle::CREATE, 1)));
        EXPECT_FALSE(counter.impl().applyServerPushOnly(UUID(6, 6), {50, 0}));
        EXPECT_EQ(counter.impl().hasUpdate(), attaches);
    }
}

TEST_F(Sync, ARemoteDeleteSurvivesARestart) {
    becomeAttached();
    ASSERT_TRUE(counter.receive({remote(2, "")}));
    // The removal has to be stored with the operation; held in memory alone, it would be forgotten
    // here.
    counter.restart();
    EXPECT_TRUE(counter->isRemoving());
}

TEST_F(Sync, EachErrorCodeHasItsOutcome) {
    // A row holds the code, the state it arrives in, the expected event and what `apply` returns.
    // The state matters too: -1 gives -102 when attaching, but -101 when the replica might also
    // create. In the last row the replica stays attached although `apply` returns false.
    const std::tuple<std::int32_t, State, const char*, bool> cases[] = {
        {-12, State::ATTACHED, nullptr, true},  // An event from this would upset the next row.
        {INT32_MIN, State::ATTACHED, "MEMORY_ONLY -128", true},
        {-1, State::ATTACHING, "MEMORY_ONLY -102", true},
        {-1, State::ATTACHING_OR_CREATING, "MEMORY_ONLY -101", true},
        {-3, State::ATTACHED, "MEMORY_ONLY -102", true},
        {-4, State::ATTACHING, "MEMORY_ONLY -103", true},
        {-11, State::LOCALLY_STORED, "KEY_CONFLICT -11", true},
        {-23, State::ATTACHING, "MEMORY_ONLY -102", true},
        {-31, State::ATTACHED, "MEMORY_ONLY -105", true},
        {-33, State::LOCALLY_STORED, "MEMORY_ONLY -106", true},
        {-77, State::ATTACHED, "ATTACHED -128", false},
    };
    for (const auto& [code, from, event, applied] : cases) {
        SCOPED_TRACE(code);
        counter = Replica<IntCounter>(1);
        SetUp();
        // This must not raise an event, or the `take` below would get that one first.
        counter.impl().setState(from);
        EXPECT_EQ(
            counter.apply(counter.reply({error(code), counter.snapshot("00")}, Bundle::ERROR)),
            applied);
        if (event) {
            EXPECT_EQ(events.take(), event);
        }
        EXPECT_EQ(counter.helper->row.has_value(), code == -11 || code == -77);
    }
}

TEST_F(Sync, RevokedWriteAccessDropsUnsentWritesAndTheirNumbers) {
    becomeAttached();
    counter->increase(5);
    // The snapshot's 7 replaces our 5, so the next write gives 8. The dropped write had
    // MIN_SEQUENCE + 2, right after the create, and the next write gets that number again.
    ASSERT_TRUE(counter.apply(counter.reply({error(-32), counter.snapshot("07")}, Bundle::ERROR)));
    EXPECT_EQ(events.take(), "ATTACHED -104");
    EXPECT_FALSE(counter.impl().hasUpdate());
    counter.restart();
    EXPECT_EQ(counter->increase(1), 8);
    ASSERT_EQ(counter.unsent().size(), 1U);
    EXPECT_EQ(counter.unsent().front()->getSequenceNum(), MIN_SEQUENCE + 2);
}

TEST_F(Sync, WriteMadeDuringARequestSurvivesARestart) {
    counter->create(Permission::NONE);
    counter->increase(5);
    ASSERT_TRUE(counter.apply(counter.reply({}, Bundle::CREATE, 1)));
    counter.restart();
    EXPECT_EQ(counter.unsent().size(), 1U);

    // The service moves to a later epoch and sends nothing else. The stored write has to be
    // carried over: 5 + 1 makes 6, with two operations unsent.
    ++counter.epoch;
    ASSERT_TRUE(counter.receive({}));
    counter.restart();
    counter->increase(1);
    EXPECT_EQ(counter.unsent().size(), 2U);
    EXPECT_EQ(counter->getValue(), 6);
}

TEST_F(Sync, UnsentWritesAreReplayedOnASnapshotUnlessTooOld) {
    // Three epochs later the write of 5 is still replayed on the snapshot's 100, which makes 105.
    // At four it is too old: 100 remains and nothing is left to send.
    for (const int epochsLater : {3, 4}) {
        counter = Replica<IntCounter>(1);
        counter.attached()->increase(5);
        counter.epoch = static_cast<std::int16_t>(MIN_EPOCH + epochsLater);
        ASSERT_TRUE(counter.apply(counter.snapshotReply(counter.snapshot("64", 50))));
        counter.restart();
        EXPECT_EQ(counter->getValue(), epochsLater == 3 ? 105 : 100);
        EXPECT_EQ(counter.impl().hasUpdate(), epochsLater == 3);
    }
}

TEST_F(Sync, TheClockNeverGoesBackAcrossASnapshot) {
    becomeAttached();
    counter->increase(5);
    ASSERT_TRUE(counter.apply(counter.snapshotReply(counter.snapshot("00", 50))));
    EXPECT_EQ(counter.impl().getLamport(), 50);
    // This snapshot's clock of 3 is behind ours, so ours ticks on from 50 to 51 instead of
    // following it.
    ASSERT_TRUE(counter.apply(counter.snapshotReply(counter.snapshot("00", 3))));
    EXPECT_EQ(counter.impl().getLamport(), 51);
}

TEST_F(Sync, TheClockStopsAtItsEndAndNeverRunsIntoTheEpoch) {
    becomeAttached();
    // MAX_LAMPORT - 1 leaves exactly one tick, which the next write uses up. The write after that
    // is refused and changes neither the clock, the value of 1 + 1 nor the queue.
    ASSERT_TRUE(counter.receive({remote(11, "01", MAX_LAMPORT - 1)}));
    auto code = Datatype::OK;
    counter->increase(1, code);
    ASSERT_EQ(code, Datatype::OK);
    const auto last = counter.unsent().back()->getOperationId();
    EXPECT_EQ(last.getLamport(), MAX_LAMPORT);
    EXPECT_EQ(last.getEpoch(), MIN_EPOCH);

    counter->increase(1, code);
    EXPECT_EQ(code, Datatype::NOT_APPLICABLE);
    EXPECT_EQ(counter.impl().getLamport(), MAX_LAMPORT);
    EXPECT_EQ(counter->getValue(), 2);
    EXPECT_EQ(counter.unsent().size(), 1U);
}

TEST_F(Sync, AReplyIsTakenOnlyIfEachOfItsStampsLeavesRoomForOurNextWrite) {
    // After an operation at `start`, each operation of the reply takes a tick of the clock, and so
    // does a snapshot. A write of ours keeps its own, whether a snapshot lacks it or it comes back.
    enum class Ours { NONE, REPLAYED, RETURNED };
    // In the first row two operations move the clock from MAX_LAMPORT - 3 to - 1, which leaves the
    // top for our next write; the value is 1 + 2 + 2 = 5. A third would take the top itself, so
    // that reply is refused, shown by an empty value. In the fourth row our write sits at - 3, the
    // snapshot takes - 2 and the operation - 1: 100 + 5 + 2 = 107. In the last our write sits at -
    // 2 and the operation takes - 1: 1 + 5 + 2 = 8.
    const std::tuple<const char*, std::int64_t, Ours, int, std::optional<int>> cases[] = {
        {"operations that fit exactly", MAX_LAMPORT - 3, Ours::NONE, 2, 5},
        {"operations one tick over", MAX_LAMPORT - 3, Ours::NONE, 3, std::nullopt},
        {"operations that the top would stamp alike", MAX_LAMPORT - 1, Ours::NONE, 2, std::nullopt},
        {"a snapshot, our write and an operation that fit exactly", MAX_LAMPORT - 4, Ours::REPLAYED,
         1, 107},
        {"a snapshot, our write and operations one tick over", MAX_LAMPORT - 4, Ours::REPLAYED, 2,
         std::nullopt},
        {"our write and an operation that fit exactly", MAX_LAMPORT - 3, Ours::RETURNED, 1, 8},
    };
    for (const auto& [what, start, ours, count, value] : cases) {
        SCOPED_TRACE(what);
        counter = Replica<IntCounter>(1);
        ASSERT_TRUE(counter.attached().receive({remote(11, "01", start)}));
        OperationList operations(static_cast<std::size_t>(count), remote(11, "02"));
        // This is a position in the service's sequence, not the replica's clock, though both go by
        // lamport. A snapshot sets it anew, and a write of ours counts only if it comes back in
        // the reply.
        auto reached = counter.impl().getCheckPoint();
        if (ours != Ours::NONE) {
            counter->increase(5);
            const auto front =
                ours == Ours::REPLAYED ? counter.snapshot("64") : counter.unsent().front();
            operations.insert(operations.begin(), front);
            if (ours == Ours::REPLAYED) {
                reached = static_cast<OperationSnapshot&>(*front).getCheckPoint();
            } else {
                reached.setLamport(reached.getLamport() + 1);
            }
        }
        reached.setLamport(reached.getLamport() + count);
        const auto before = fingerprintOf(*counter.datatype);

        const auto flags = ours == Ours::REPLAYED ? Bundle::SNAPSHOT : 0;
        EXPECT_EQ(counter.apply(counter.bundle(operations, reached, flags)), value.has_value());
        EXPECT_EQ(counter.helper->rollbacks, 0);
        if (value) {
            EXPECT_EQ(counter->getValue(), *value);
            auto code = Datatype::OK;
            counter->increase(1, code);
            EXPECT_EQ(code, Datatype::OK);
        } else {
            EXPECT_EQ(fingerprintOf(*counter.datatype), before);
        }
    }
}

TEST_F(Sync, TheQueueLimitCountsUnsentWritesThatAreOnlyOnDisk) {
    ASSERT_TRUE(Config::setMaxOperationQueueSize(1024));
    // The guard also runs when an ASSERT returns early, so the small limit cannot reach later
    // tests.
    const util::ScopeGuard restoreLimit([] { Config::setMaxOperationQueueSize(10 << 20); });
    becomeAttached();
    auto code = Datatype::OK;
    int accepted = 0;
    // The increment also runs after the refused call, so `accepted` is one more than the writes
    // queued: if the fourth is refused, it ends at 4 with three queued. Hence `accepted - 1`
    // below.
    for (; code == Datatype::OK; ++accepted) counter->increase(1, code);
    ASSERT_EQ(code, Datatype::OPERATION_QUEUE_SIZE_EXCEEDED);

    counter.restart();
    counter->increase(1, code);
    EXPECT_EQ(code, Datatype::OPERATION_QUEUE_SIZE_EXCEEDED);
    // A snapshot that lacks them all: they are replayed, and go back to the disk only.
    ASSERT_TRUE(counter.apply(counter.snapshotReply(counter.snapshot("00", 50))));
    counter->increase(1, code);
    EXPECT_EQ(code, Datatype::OPERATION_QUEUE_SIZE_EXCEEDED);
    EXPECT_EQ(counter->getValue(), accepted - 1);

    ASSERT_TRUE(counter.apply(counter.reply({}, 0, accepted - 1)));
    counter->increase(1, code);
    EXPECT_EQ(code, Datatype::OK);
}

TEST_F(Sync, ARepeatedReplyAndOurOwnOperationsAreNotAppliedAgain) {
    becomeAttached();
    counter->increase(5);
    const auto own = counter.unsent().front();
    // Both bundles are built before either is applied. Our write comes back beside a remote one,
    // so the value is 5 + 1 = 6; applying ours again would give 11.
    const auto first = counter.reply({own, remote(11, "01")});
    const auto snapshot = counter.snapshotReply(counter.snapshot("64"));
    ASSERT_TRUE(counter.apply(first) && counter.apply(first));
    EXPECT_EQ(counter->getValue(), 6);
    // The && keeps the order: the snapshot, a new operation, then the same snapshot, which must
    // not undo that operation.
    ASSERT_TRUE(counter.apply(snapshot) && counter.receive({remote(11, "01")}) &&
                counter.apply(snapshot));
    EXPECT_EQ(counter->getValue(), 106);
}

TEST_F(Sync, ARefusedBundleLeavesNothingBehind) {
    becomeAttached();
    counter->increase(5);
    const auto good = counter.snapshot("64", 50);
    // Gives the checkpoint once that many operations follow the snapshot. The first case claims
    // one and carries none, which is the gap; the second claims two and has two, so its count is
    // not what fails.
    const auto after = [&](int operations) { return CheckPoint(6 + operations, MIN_SEQUENCE + 1); };
    const auto one = remote(11, "01");
    const std::pair<const char*, Bundle> cases[] = {
        {"a gap after a snapshot", counter.bundle({good}, after(1), Bundle::SNAPSHOT)},
        {"another kind's operation",
         counter.bundle({good, one, remote(61, "00 0509")}, after(2), Bundle::SNAPSHOT)},
        {"another type number",
         {counter.impl().getUuid(), "", 2, 0, OperationQueue(), after(-5), {}, 0}},
        {"more acknowledged than logged", counter.bundle({one}, {2, MIN_SEQUENCE + 9}, 0)},
        {"a flag without its snapshot", counter.reply({one}, Bundle::SNAPSHOT)},
        {"a snapshot without its flag", counter.reply({one, good})},
        {"a bad snapshot", counter.snapshotReply(counter.snapshot("C0"))},
        {"a bad property", counter.snapshotReply(counter.snapshot("64", 50, hex("00")))},
        {"a bad Create", counter.reply({one, remote(1, "A1 C0 A0")})},
        {"a bad snapshot in an error",
         counter.reply({error(-32), counter.snapshot("C0")}, Bundle::ERROR)},
        {"a clock with no room for another", counter.reply({remote(11, "01", MAX_LAMPORT)})},
        {"a second operation with no room",
         counter.reply({remote(11, "01", MAX_LAMPORT - 1), remote(11, "02")})},
    };
    // Taken once for the whole loop: the cases share one replica, so a trace left by one would
    // show in its own check and in the later ones.
    const auto before = fingerprintOf(*counter.datatype);
    for (const auto& [what, bundle] : cases) {
        EXPECT_FALSE(counter.apply(bundle)) << what;
        EXPECT_EQ(fingerprintOf(*counter.datatype), before) << what;
        // Or the host would hear of a database error.
        EXPECT_EQ(counter.helper->rollbacks, 0) << what;
    }
    EXPECT_EQ(counter.unsent().size(), 1U);
}

TEST_F(Sync, AReplyThatCannotBeStoredIsRolledBackAndReportedOnce) {
    counter->create(Permission::NONE);
    counter->increase(5);
    const auto before = fingerprintOf(*counter.datatype);
    const auto reply = counter.reply(
        {remote(11, "01"), remote(5, "A7 01 03 0509 000000" + at(9, 9))}, Bundle::CREATE, 2);
    counter.helper->failWrites = true;
    EXPECT_FALSE(counter.apply(reply));
    // The next event taken is ATTACHED 11, from the second try. So the failed try reported its
    // error once and let out no state change or update.
    EXPECT_EQ(events.take(), "error 1000");
    EXPECT_EQ(fingerprintOf(*counter.datatype), before);
    EXPECT_EQ(counter.unsent().size(), 2U);

    counter.helper->failWrites = false;
    EXPECT_TRUE(counter.apply(reply));
    EXPECT_EQ(events.take(), "ATTACHED 11");
    EXPECT_EQ(events.take(), "update 6");
}

TEST_F(Sync, NothingIsBuiltOrReplayedFromOperationsThatCannotBeLoaded) {
    counter.attached()->increase(5);
    // The restart leaves the write on the disk only, so packing it, replaying it and changing its
    // epoch all depend on a read.
    counter.restart();
    counter.helper->failReads = true;
    EXPECT_FALSE(counter.impl().createOperationQueuePack());
    EXPECT_FALSE(counter.apply(counter.snapshotReply(counter.snapshot("64"))));
    ++counter.epoch;
    EXPECT_FALSE(counter.receive({}));
    counter.helper->failReads = false;
    EXPECT_EQ(counter->getValue(), 5);
    EXPECT_EQ(counter.unsent().size(), 1U);
}

TEST_F(Sync, SequenceNumbersThatTheServiceKnowsAreNotUsedAgain) {
    // Nothing of ours is unsent, yet the service acknowledges three more numbers. The create had
    // MIN_SEQUENCE + 1, so the service knows up to + 4 and the next write must get + 5.
    ASSERT_TRUE(counter.attached().apply(counter.reply({}, 0, 3)));
    counter.restart();
    counter->increase(1);
    ASSERT_EQ(counter.unsent().size(), 1U);
    EXPECT_EQ(counter.unsent().front()->getSequenceNum(), MIN_SEQUENCE + 5);
}

TEST_F(Sync, ACallbackThatThrowsDoesNotSilenceTheNext) {
    // This replaces the fixture's callback, so no ATTACHED reaches the inbox and the update is the
    // first event there.
    counter->setStateChangeCallback([](const auto&) { throw std::runtime_error("from the host"); });
    counter->create(Permission::NONE);
    ASSERT_TRUE(counter.apply(counter.reply({remote(11, "03")}, Bundle::CREATE, 1)));
    EXPECT_EQ(events.take(), "update 3");
}

}  // namespace
}  // namespace mirelto
