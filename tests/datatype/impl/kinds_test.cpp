/*
 * Runs the datatypes through the rules they share and through the merge rule of the simple ones.
 * Replicas exchange operations in memory: a write produces unsent operations, which are handed to
 * another replica by receive() or inside a reply that also acknowledges that replica's own. The
 * first tests use random writes over the table of kinds, so they compare content or fingerprints
 * and not fixed results. The later ones pin exact bodies and winners for counters, variables and
 * arrays, and the shared size limit.
 */
#include "support/kinds.h"

#include <gmock/gmock.h>

#include "support/replica.h"

namespace mirelto {
namespace {

using namespace test;

// The seed and the kind in the trace are enough to replay a failure, because all randomness comes
// from one generator.
TEST(Kinds, ReplicasAgreeWhateverTheOrderOfConcurrentOperations) {
    for (const auto& kind : KINDS) {
        for (unsigned seed = 0; seed < 30; ++seed) {
            SCOPED_TRACE(testing::Message() << kind << ", seed " << seed);
            std::mt19937 random(seed);
            std::vector<Replica<Datatype>> replicas;
            for (int num = 1; num <= 3; ++num)
                replicas.emplace_back(num, kind.typeInfo, kind.typeNum).attached();

            for (int round = 0; round < 4; ++round) {
                // Everyone writes before anyone receives, which makes the operations of a round
                // concurrent.
                std::vector<OperationList> made;
                for (auto& replica : replicas) {
                    for (auto n = random() % 5; n > 0; --n)
                        writeAtRandom(*replica.datatype, random);
                    made.push_back(replica.unsent());
                }
                // Replica 0 sees the operations of 1 and then 2, replica 1 those of 2 and then 0,
                // replica 2 those of 0 and then 1, so no two share an order. The reply also
                // confirms the replica's own writes, which empties its queue for the next round.
                for (std::size_t i = 0; i < 3; ++i) {
                    auto& replica = replicas[i];
                    ASSERT_TRUE(replica.receive(made[(i + 1) % 3]));
                    ASSERT_TRUE(replica.apply(
                        replica.reply(made[(i + 2) % 3], 0, static_cast<int>(made[i].size()))));
                }
                // A different replica is reloaded in each of the first three rounds, so what was
                // stored must equal what was in memory.
                replicas[round % 3].restart();
                for (const auto& replica : replicas)
                    ASSERT_EQ(replica.content(), replicas[0].content());
            }
        }
    }
}

TEST(Kinds, ALocalWriteOutranksTheWritesOfASnapshotUnlessTheyLeaveItNoRoom) {
    // Each snapshot holds one write, whose timestamp takes the place of the '@'.
    const std::pair<const Kind&, std::string> cases[] = {
        {KINDS[2], "0207 @"},
        {KINDS[3], "0207 @"},
        {MAP, "01 @ 0201 0207"},
        {LIST, "01 01 AB 01 @ 0207"},
    };
    // The 64-bit number holds the epoch in its top 16 bits, here the lowest one, and the lamport
    // in the other 48. The 09 after it is the client number.
    const auto writtenAt = [](std::string snapshot, std::int64_t lamport) {
        return snapshot.replace(snapshot.find('@'), 1, fmt::format("D3 8000 {:012x} 09", lamport));
    };
    std::mt19937 random(1);
    for (const auto& [kind, snapshot] : cases) {
        SCOPED_TRACE(kind.name);
        Replica<Datatype> replica(1, kind.typeInfo, kind.typeNum);
        // The steps build on each other: the local write made after the first snapshot is still
        // unsent when the later snapshots arrive, and it is what they must leave room for.
        replica.attached();
        // The snapshot operation itself is at clock 2.
        const auto later = replica.snapshot(writtenAt(snapshot, 100), 2);
        ASSERT_TRUE(replica.apply(replica.snapshotReply(later)));
        ASSERT_EQ(writeAtRandom(*replica.datatype, random), Datatype::OK);
        // The snapshot operation is at 2 but its content at 100. A clock that followed only the
        // operation would stamp the write too low, and it would lose to the content it replaces.
        EXPECT_GT(replica.unsent().back()->getLamport(), 100);

        const auto before = fingerprintOf(*replica.datatype);
        const auto last = replica.snapshot(writtenAt(snapshot, MAX_LAMPORT), 2);
        // With the highest lamport taken no later tick exists, so the snapshot is refused as a
        // whole and the state stays as it was.
        EXPECT_FALSE(replica.apply(replica.snapshotReply(last)));
        EXPECT_EQ(fingerprintOf(*replica.datatype), before);
        // Nor may an operation after it take the tick that our write needs.
        const auto almost = replica.snapshot(writtenAt(snapshot, MAX_LAMPORT - 1), 2);
        // The checkpoint moves on by one to account for the extra operation behind the snapshot.
        auto reached = static_cast<OperationSnapshot&>(*almost).getCheckPoint();
        reached.setLamport(reached.getLamport() + 1);
        EXPECT_FALSE(replica.apply(replica.bundle(
            {almost, remote(5, "A7 01 03 0509 000000" + at(9, 9))}, reached, Bundle::SNAPSHOT)));
        EXPECT_EQ(fingerprintOf(*replica.datatype), before);
    }
}

// Sending the difference lets concurrent changes add up in any order. Results wrap at 32 bits:
// INT32_MAX times 2 is -2, and the difference from INT32_MAX wraps to 7FFFFFFF. For 7 / 2 = 3 the
// body is -4, packed as FC.
TEST(Counter, EveryChangeTravelsAsADifference) {
    using Change = int (IntCounter::*)(int);
    const std::tuple<int, Change, int, int, const char*> cases[] = {
        {10, &IntCounter::multiply, 2, 20, "0A"},
        {7, &IntCounter::divide, 2, 3, "FC"},
        {-7, &IntCounter::divide, 2, -3, "04"},
        {INT32_MIN, &IntCounter::divide, -1, INT32_MIN, "00"},
        {INT32_MAX, &IntCounter::increase, 1, INT32_MIN, "01"},
        {0, &IntCounter::decrease, INT32_MIN, INT32_MIN, "D280000000"},
        {INT32_MAX, &IntCounter::multiply, 2, -2, "CE7FFFFFFF"},
    };
    for (const auto& [start, change, operand, result, body] : cases) {
        Replica<IntCounter> counter(1);
        counter.attached()->increase(start);
        EXPECT_EQ((*counter.datatype.*change)(operand), result);
        EXPECT_EQ(counter.lastBody(), hex(body));
    }
    EXPECT_EQ(IntCounter("c", 300).getImpl()->packSnapshot(), hex("CD012C"));

    RealCounter real("r", 3);
    // Negative zero equals zero and is refused too. The value is still 3 afterwards, which the
    // next line halves.
    EXPECT_THROW(real.divide(-0.0), std::runtime_error);
    EXPECT_EQ(real.divide(2), 1.5);
    EXPECT_EQ(real.getImpl()->packSnapshot(), hex("CB3FF8000000000000"));
}

TEST(Variable, TheLaterTimestampWins) {
    Replica<BaseVariable> variable(5, TypeInfo(Type<int>::value));
    auto code = Datatype::OK;
    variable.attached()->set("mine", code);
    EXPECT_EQ(variable.lastBody(), hex("05 A4'mine'" + at(2, 5)));
    // At the same lamport the client number decides: 4 loses to our 5, an equal timestamp changes
    // nothing, and 6 wins below.
    variable.receive({remote(61, "0201" + at(2, 4)), remote(61, "0202" + at(2, 5))});
    EXPECT_EQ(variable.content(), "mine");
    variable.receive({remote(61, "0203" + at(2, 6))});
    EXPECT_EQ(variable.impl().packSnapshot(), hex("0203" + at(2, 6)));
}

TEST(Array, EachSlotIsDecidedOnItsOwn) {
    Replica<BaseArray> array(5, TypeInfo(Type<int>::value, std::size_t{3}));
    auto code = Datatype::OK;
    array.attached()->set(1, "mine", code);
    EXPECT_EQ(array.lastBody(), hex("01 05 A4'mine'" + at(2, 5)));
    // The first operation starts at slot 1: its 1 loses to the newer "mine", its 2 lands in slot
    // 2, and its 3 falls past the end and is dropped. The second starts at -1 and is skipped
    // entirely, or slot 0 would hold 8.
    array.receive({remote(72, "01" + at(1, 9) + "0201 0202 0203"),
                   remote(72, "FF" + at(9, 9) + "0208 0208"), remote(71, "03 0209" + at(9, 9)),
                   remote(71, "FF 0209" + at(9, 9))});
    EXPECT_EQ(array.impl().packSnapshot(),
              hex("00 D38000000000000000 D280000000 05 A4'mine'" + at(2, 5) + "0202" + at(1, 9)));
    // A local call with a bad index throws, whereas the same index in a remote operation above was
    // ignored.
    for (const int index : {-1, 3}) {
        EXPECT_THAT([&] { array->set(index, 1, code); },
                    testing::ThrowsMessage<std::out_of_range>(testing::StrEq("Range: 0 ~ 3")));
    }

    // A snapshot with fewer slots than the array leaves the rest void, and only the one int counts
    // towards the size.
    array.impl().setSnapshot(hex("0207" + at(1, 9)), nullptr, true);
    EXPECT_EQ(array.content(), "7 (void) (void)");
    EXPECT_EQ(array->getContentSize(), 4);
}

TEST(Kinds, ContentMayReachTheLimitButNotPassIt) {
    const std::string full(Config::getMaxDatatypeSize(), 'x');
    Variable<Value> variable("v");
    Array<Value> array("a", 2);
    Map<Value, Value> map("m");
    List<Value> list("l");
    std::vector<Datatype::ErrorCode> accepted(6), refused(6);
    variable.set(full, accepted[0]);
    variable.set(full + "x", refused[0]);
    array.set(0, full, accepted[1]);
    // Writing the same value again fits only because the size of the replaced value is taken off
    // first.
    array.set(0, full, accepted[2]);
    array.set(1, true, refused[1]);
    // One pair alone would fit, but the batch is refused whole. The map is still empty for the
    // next put.
    map.putAll({{1, full}, {2, true}}, refused[2]);
    map.put(1, full, accepted[3]);
    map.put(1, full, accepted[4]);
    map.put(2, true, refused[3]);
    list.pushAll({full, true}, refused[4]);
    list.pushBack(full, accepted[5]);
    list.insert(0, true, refused[5]);
    EXPECT_THAT(accepted, testing::Each(Datatype::OK));
    EXPECT_THAT(refused, testing::Each(Datatype::DATATYPE_SIZE_EXCEEDED));
    // The OR is 0 only if each of the three has no space left. Map keys therefore do not count
    // towards the limit.
    EXPECT_EQ(array.getAvailableSpace() | map.getAvailableSpace() | list.getAvailableSpace(), 0);
}

}  // namespace
}  // namespace mirelto
