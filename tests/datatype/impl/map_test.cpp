/*
 * Checks the replicated map: what its writes send and store, who wins between concurrent writes,
 * and what the host is told. Each key carries the timestamp of its last write, and a removed key
 * keeps one as a tombstone, so an older put cannot bring it back. The fixture is client 5, while
 * the helpers make remote operations of client 9, which wins at equal lamports. The update
 * callback fills an inbox that the tests empty with take(). Versions, snapshots and compaction are
 * checked through the same replica.
 */
#include <gmock/gmock.h>

#include "support/replica.h"
#include "support/waiting.h"

namespace mirelto {
namespace {

using namespace test;
using testing::ElementsAre;
using testing::Pair;
using Transition = MapEntryTransition;

// The lamport goes into both the entry's timestamp and the operation. Keys and values are packed
// in one byte, so they must stay between 0 and 127.
OperationPtr put(int key, int value, int lamport) {
    return remote(31, fmt::format("02{:02x} 02{:02x}", key, value) + at(lamport, 9), lamport);
}

OperationPtr removal(int key, int lamport) {
    return remote(32, fmt::format("02{:02x}", key) + at(lamport, 9), lamport);
}

class MapTest : public testing::Test {
protected:
    void SetUp() override {
        // The callback holds its own copy of the inbox, and the copies share their content, so the
        // tests can read it from the member.
        map.attached()->setUpdateCallback(
            [inbox = changes](const auto& param) { inbox(param->getChanges()); });
    }

    // Confirms each unsent operation, so that what follows no longer has pending writes to
    // protect.
    void acknowledgeAll() {
        ASSERT_TRUE(map.apply(map.reply({}, 0, static_cast<int>(map.unsent().size()))));
    }

    Inbox<std::vector<UpdateParam<BaseMap>::Change>> changes;
    Replica<BaseMap> map{5, TypeInfo(Type<int>::value, Type<int>::value)};
    Datatype::ErrorCode code = Datatype::OK;
};

TEST_F(MapTest, LocalWritesMakeTheseOperationsAndThisSnapshot) {
    map->putAll({{2, 20}, {1, 10}, {3, 30}}, code);
    // The keys were given as 2, 1, 3 but are sent in order.
    EXPECT_EQ(map.lastBody(), hex(at(2, 5) + "03 0201 020A 0202 0214 0203 021E"));
    map->put(1, 11, code);
    EXPECT_EQ(map.lastBody(), hex("0201 020B" + at(3, 5)));
    // The duplicate 3 and the absent 9 are dropped, which leaves keys 2 and 3.
    map->removeAll({3, 9, 2, 3}, code);
    EXPECT_EQ(map.lastBody(), hex(at(4, 5) + "02 0202 0203"));
    map->remove(2, code);
    map->removeAll({9}, code);
    // The last two calls found nothing to remove and made no operation.
    EXPECT_EQ(map.unsent().size(), 3U);
    // Tombstones are part of the snapshot but count nothing in the content size, where only the 11
    // remains with 4 bytes.
    EXPECT_EQ(map.impl().packSnapshot(), hex("03 0201" + at(3, 5) + "03 01 020B 0202" + at(4, 5) +
                                             "04 02 00 0203" + at(4, 5) + "04 02 00"));
    EXPECT_EQ(map->getContentSize(), 4);
    EXPECT_TRUE(map->containsValue(11) && !map->containsValue(20) && !map->containsValue(Value()));
}

TEST_F(MapTest, VersionsTellWhatChangedSince) {
    map->putAll({{1, 1}, {2, 2}}, code);
    const auto before = map->getVersion();
    map->remove(1, code);
    // This put has a low timestamp but arrives last. It still gets the newest version, as versions
    // follow the order of arrival in this replica.
    map.receive({put(3, 3, 1)});
    std::int64_t version = 0;
    EXPECT_EQ(*map->getWithVersion(3, version), Value(3));
    EXPECT_EQ(version, map->getVersion());
    EXPECT_TRUE(map->isUpdated(1, before) && !map->isUpdated(2, before) && !map->isUpdated(9, 0));
    // With true the removed keys are listed as well.
    EXPECT_THAT(map->getUpdatedEntries(before, true), ElementsAre(Value(1), Value(3)));
    EXPECT_THAT(map->getUpdatedEntries(before, false), ElementsAre(Value(3)));
}

TEST_F(MapTest, AReplyReportsTheNetChangeOfEachKey) {
    map->putAll({{1, 1}, {2, 2}, {5, 5}}, code);
    // Key 4 comes and goes within one reply, so nothing is reported for it. The put to key 5 is
    // older than ours and loses.
    map.receive(
        {put(1, 7, 3), removal(2, 4), put(3, 7, 5), put(4, 7, 6), removal(4, 7), put(5, 7, 1)});
    EXPECT_THAT(changes.take(), ElementsAre(Pair(Value(1), Transition::UPDATED),
                                            Pair(Value(2), Transition::REMOVED),
                                            Pair(Value(3), Transition::ADDED)));
}

TEST_F(MapTest, AnUpdateCallbackOfAnotherKindIsNotTakenForAMaps) {
    Inbox<bool> called;
    map->setUpdateCallback(
        new UpdateCallback<UpdateParam<Datatype>>([=](const auto&) { called(true); }));
    EXPECT_TRUE(map.receive({put(1, 1, 1)}) && called.take());
}

TEST_F(MapTest, APutBetweenTwoRemovalsLoses) {
    // The second removal finds the key already gone but must still move the tombstone from 2 to 9.
    // Otherwise the put at 5 would revive it.
    map.receive({put(1, 1, 1), removal(1, 2), removal(1, 9), put(1, 2, 5)});
    EXPECT_EQ(map.content(), "");
}

TEST_F(MapTest, AVoidValueIsRefusedHereAndARemovalFromElsewhere) {
    map->put(1, Value(), code);
    EXPECT_EQ(code, Datatype::INVALID_ARGUMENT);
    // A remote put of void at a later time acts as a removal.
    map.receive({put(1, 1, 1), remote(31, "0201 00" + at(2, 9))});
    EXPECT_TRUE(map->empty());
}

TEST_F(MapTest, UnsentWritesOutliveASnapshot) {
    map->putAll({{1, 1}, {2, 2}}, code);  // The snapshot has an older 1, and no 2.
    map->put(3, 3, code);                 // An older tombstone.
    map->remove(3, code);
    map->put(4, 4, code);  // A newer value.
    // Each entry is a timestamp, a key and a value, with void for a tombstone. Ours win for 1 and
    // 3, 2 is kept because it is unsent, and the snapshot's write at 50 beats our 4.
    ASSERT_TRUE(map.apply(map.snapshotReply(map.snapshot(
        "03" + at(1, 9) + "0201 0209" + at(1, 9) + "0203 00" + at(50, 9) + "0204 0209", 50))));
    EXPECT_EQ(map.content(), "1=1 2=2 4=9");
}

TEST_F(MapTest, ASnapshotReplacesTheContentAndReportsTheDifference) {
    map->putAll({{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {7, 7}}, code);
    map->removeAll({5, 7}, code);  // The snapshot names 5, and has forgotten 7.
    acknowledgeAll();
    const auto before = map->getVersion();
    ASSERT_TRUE(map.apply(map.snapshotReply(
        map.snapshot("05" + at(2, 5) + "0201 0201" + at(7, 9) + "0202 0209" + at(7, 9) + "0203 00" +
                     at(8, 9) + "0205 00" + at(7, 9) + "0206 0209"))));
    // Key 1 is unchanged, and 5 and 7 were gone before, so none of them is reported. Key 4 counts
    // as removed because the snapshot lacks it.
    EXPECT_THAT(
        changes.take(),
        ElementsAre(Pair(Value(2), Transition::UPDATED), Pair(Value(3), Transition::REMOVED),
                    Pair(Value(4), Transition::REMOVED), Pair(Value(6), Transition::ADDED)));
    EXPECT_THAT(map->getUpdatedEntries(before, true),
                ElementsAre(Value(2), Value(3), Value(4), Value(6)));
    // Key 5 still has a tombstone at 8, which beats the put at 7. Keys 4 and 7 have none left, so
    // even a put at 1 is accepted.
    map.receive({put(4, 7, 1), put(5, 7, 7), put(7, 7, 1)});
    EXPECT_EQ(map.content(), "1=1 2=9 4=7 6=9 7=7");
    EXPECT_EQ(map->getContentSize(), 20);
}

TEST_F(MapTest, CompactionFreesOnlyOldTombstonesUpToAVersion) {
    map->putAll({{1, 1}, {2, 2}, {3, 3}}, code);
    map->remove(1, code);
    const auto version = map->getVersion();
    map->remove(2, code);
    acknowledgeAll();
    // After three epochs nothing is old enough, yet the call succeeds. After four, key 1 is freed,
    // while key 2 stays because it was removed after the given version.
    for (const int epochsLater : {3, 4}) {
        map.epoch = static_cast<std::int16_t>(MIN_EPOCH + epochsLater);
        map.receive({});
        EXPECT_TRUE(map->performCompaction(version));
        // The count is taken from a reloaded map, so the compaction must have been stored too.
        map.restart();
        EXPECT_EQ(map->getUpdatedEntries(0, true).size(), epochsLater == 3 ? 3U : 2U);
    }
    map->detach();
    EXPECT_FALSE(map->performCompaction(version));
}

TEST_F(MapTest, AVisitorMayChangeTheMap) {
    map->putAll({{1, 1}, {2, 2}}, code);
    // Keys added during the visit are not visited, or 11 would move on to 21. The key is used
    // again after its removal, so the reference must outlive the entry.
    map->forEach([&](const Value& key, const Value& value) {
        map->remove(key, code);
        map->put(static_cast<int>(key) + 10, value, code);
    });
    EXPECT_EQ(map.content(), "11=1 12=2");
}

}  // namespace
}  // namespace mirelto
