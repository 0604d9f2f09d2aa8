/*
 * Checks the replicated list, from the bytes of its operations down to the chain of nodes that
 * holds it. A node is named by the timestamp of its insertion, plus an offset within a batch, and
 * an insert names the node it goes after. A removed element stays in the chain as a tombstone, so
 * that late operations can still find their place, until enough epochs have passed. The fixture's
 * replica is client 5, and remote operations mostly come from other client numbers. The last test
 * compares the chain with a plain vector over thousands of random steps.
 */
#include <random>

#include <gmock/gmock.h>

#include "datatype/impl/list_impl.h"
#include "datatype/impl/node_chain.h"
#include "support/replica.h"

namespace mirelto {
namespace {

using namespace test;

// The key of the position before the first element, made of the lowest timestamp. AE is a string
// of 14 bytes: 9 for the int64 and 5 for the int32.
const std::string HEAD = " AE D38000000000000000 D280000000 ";
// AA is a string of 10 bytes, the length of a timestamp whose client number fits in one byte. An
// element at offset 0 has no offset in its key.
std::string key(int lamport, int clientNum) { return " AA" + at(lamport, clientNum); }

class ListTest : public testing::Test {
protected:
    // Attaching uses up clock 1, so the first write of each test is at(2, 5).
    void SetUp() override { list.attached(); }

    Replica<BaseList> list{5, TypeInfo(Type<int>::value)};
    Datatype::ErrorCode code = Datatype::OK;
};

TEST_F(ListTest, LocalWritesMakeTheseOperationsAndThisSnapshot) {
    // One operation and one tick for the batch: both elements share at(2, 5), and the second is
    // told apart by offset 1.
    list->pushAll({1, 2}, code);
    EXPECT_EQ(list.lastBody(), hex(HEAD + at(2, 5) + "0201 0202"));
    list->insert(1, 3, code);
    EXPECT_EQ(list.lastBody(), hex("0203" + key(2, 5) + at(3, 5)));
    EXPECT_EQ(list->popBack(code), Value(2));
    EXPECT_EQ(list.lastBody(), hex("AB" + at(2, 5) + "01" + at(4, 5)));
    // 9 is not in the list, so the operation names only the key of 3.
    list->popAll({3, 9}, code);
    EXPECT_EQ(list.lastBody(), hex(at(5, 5) + key(3, 5)));

    // One live element among three nodes. In the first byte of a node 01 marks a live one, 02 a
    // key with an offset and 04 a removal timestamp, so 06 is the second element of the batch,
    // removed.
    const auto snapshot = hex("01 03 AB 01" + at(2, 5) + "0201 B5 04" + at(3, 5) + at(5, 5) +
                              "B6 06" + at(2, 5) + "01" + at(4, 5));
    EXPECT_EQ(list.impl().packSnapshot(), snapshot);
    List<int> copy("copy");
    copy.getImpl()->setSnapshot(snapshot, nullptr, true);
    EXPECT_EQ(copy.getImpl()->packSnapshot(), snapshot);
    EXPECT_TRUE(copy.equals(*list.datatype) && !copy.equals(List<int>("empty")));
    EXPECT_TRUE(copy.contains(1) && copy.containsAll({}) && !copy.containsAll({1, 2}));
    EXPECT_EQ(copy.getContentSize(), 4);
}

TEST_F(ListTest, NothingToRemoveLeavesTheCodeAndABadPositionIsRefused) {
    // Any code other than OK would do here. It shows that a call with nothing to remove does not
    // write to the code at all.
    code = Datatype::KEY_TOO_LONG;
    EXPECT_TRUE(list->popFront(code).isNull() && list->popBack(code).isNull());
    list->clear(code);
    EXPECT_EQ(code, Datatype::KEY_TOO_LONG);
    // In an empty list 0 is the only position open to an insert, so 1 is already out of range.
    for (const int index : {-1, 1, INT32_MIN}) {
        list->insert(index, 1, code);
        EXPECT_EQ(std::exchange(code, Datatype::OK), Datatype::INVALID_ARGUMENT);
        EXPECT_TRUE(list->get(index).isNull());
    }
    EXPECT_TRUE(list.unsent().empty());
}

TEST_F(ListTest, ConcurrentInsertsGoNewestFirstAndABlockStaysWhole) {
    list->pushAll({1, 2}, code);
    list->popFront(code);
    // The 3 is older than the block at (2, 5) and moves behind both of its elements. The 4 is
    // newer and stays in front. The 5 names the tombstone of 1 and is newer than 2, so it goes
    // between them.
    list.receive({remote(51, "0203" + HEAD + at(2, 4)), remote(51, "0204" + HEAD + at(2, 6)),
                  remote(51, "0205" + key(2, 5) + at(3, 9))});
    EXPECT_EQ(list.content(), "4 5 2 3");
}

TEST_F(ListTest, ASetAppliesOnceToALiveElement) {
    list->pushBack(1, code);
    list->pushBack(2, code);
    list->popBack(code);
    // The write at 6 wins, and the one at 5 arrives late and loses. The third is the newest, but
    // its element is already removed and is not revived.
    list.receive({remote(53, "01C3" + key(2, 5) + at(6, 9)),
                  remote(53, "0208" + key(2, 5) + at(5, 9)),
                  remote(53, "0209" + key(3, 5) + at(7, 9))});
    EXPECT_EQ(list->front(), Value(true));
    EXPECT_EQ(list->size(), 1U);
    EXPECT_EQ(list->getContentSize(), 1);
}

TEST_F(ListTest, AnUnknownOrTakenKeyChangesNothing) {
    list->pushBack(1, code);
    const auto before = list.impl().packSnapshot();
    // The bundle is accepted although none of its operations has an effect. They name an unknown
    // key, try to remove the head, or insert under a timestamp that is already a key.
    EXPECT_TRUE(list.receive(
        {remote(51, "0202" + key(7, 7) + at(8, 9)), remote(51, "0202" + HEAD + at(2, 5)),
         remote(54, HEAD + at(2, 5) + "0202 0203"), remote(52, key(7, 7) + at(8, 9)),
         remote(55, at(8, 9) + HEAD + key(7, 7))}));
    EXPECT_EQ(list.impl().packSnapshot(), before);
}

TEST_F(ListTest, ASnapshotThatContradictsItselfIsRefused) {
    const auto node = "AB 01" + at(1, 9) + "0201";
    // In turn: more live elements than nodes, a missing node, the same key twice, bytes left over,
    // a negative count, and a node with the key of the head. The valid snapshot at the end shows
    // that the node itself is not the reason.
    for (const auto& bytes :
         {"02 01" + node, "01 02" + node, "02 02" + node + node, "00 00" + node,
          std::string("00 FF"), std::string("00 01 AF 00 D38000000000000000 D280000000")}) {
        EXPECT_FALSE(list.apply(list.snapshotReply(list.snapshot(bytes)))) << bytes;
    }
    EXPECT_TRUE(list.apply(list.snapshotReply(list.snapshot("01 01" + node))));
}

TEST_F(ListTest, TombstonesAreFreedFourEpochsAfterTheirLatestRemoval) {
    list->pushAll({1, 2, 3}, code);
    list->popAll({1, 3}, code);
    // The element 1 is removed again, one epoch later than 3. Its tombstone therefore lasts until
    // the fifth epoch, while that of 3 goes in the fourth.
    ASSERT_TRUE(list.apply(list.reply({remote(52, key(2, 5) + "D3 8001 000000000009 09")}, 0, 2)));
    for (const auto& [epochsLater, nodes] : {std::pair(3, 3), {4, 2}, {5, 1}}) {
        list.epoch = static_cast<std::int16_t>(MIN_EPOCH + epochsLater);
        // An empty bundle is enough to bring the new epoch and start the clean-up. The second byte
        // of the snapshot is the node count, tombstones included.
        list.receive({});
        EXPECT_EQ(list.impl().packSnapshot()[1], nodes);
        EXPECT_EQ(list.content(), "2");
    }
}

TEST_F(ListTest, AnIteratorGoesOnFromItsPlaceWhateverChangesBetweenItsSteps) {
    list->pushAll({1, 2, 3, 4}, code);
    auto items = static_cast<ListImpl&>(list.impl()).iterator();
    EXPECT_EQ(items.next(), Value(1));
    list->popFront(code);  // Its place becomes a tombstone, and what comes before it is not seen.
    list->insert(0, 5, code);
    EXPECT_EQ(items.next(), Value(2));
    list->insert(2, 6, code);
    EXPECT_EQ(items.next(), Value(6));

    // Once a compaction frees its place, it goes on after as many elements as came before it.
    list->popAll({6}, code);
    // The writes are acknowledged first, so the compaction below meets no unsent operation.
    ASSERT_TRUE(list.apply(list.reply({}, 0, static_cast<int>(list.unsent().size()))));
    list.epoch = static_cast<std::int16_t>(MIN_EPOCH + OLD_EPOCH);
    ASSERT_TRUE(list.receive({}));
    ASSERT_EQ(list.impl().packSnapshot()[1], 4) << "Both tombstones are freed";
    ASSERT_EQ(list.content(), "5 2 3 4");
    EXPECT_TRUE(items.hasNext());
    // The iterator stood on 6, with 5 and 2 live before it. It goes on at position 2, which is 3.
    EXPECT_EQ(items.next(), Value(3));
    EXPECT_EQ(items.next(), Value(4));
    EXPECT_FALSE(items.hasNext());
    EXPECT_TRUE(items.next().isNull());
}

TEST(NodeChain, AgreesWithAPlainSequence) {
    std::mt19937 random(7);
    NodeChain chain;
    // The model holds the chain's own nodes, tombstones too, with the head at index 0.
    std::vector<Node*> plain{&chain.head()};
    for (int step = 1; step <= 3000; ++step) {
        auto at = plain.begin() + random() % plain.size();
        if (step % 500 == 0) {
            const auto odd = [](const Node& node) { return node.key.offset % 2 == 1; };
            // The model goes first, since the test reads each node through its pointer and the
            // chain is about to give those nodes up.
            plain.erase(std::remove_if(plain.begin(), plain.end(),
                                       [&](Node* node) { return !node->live && odd(*node); }),
                        plain.end());
            chain.eraseTombstones(odd);
        } else if ((*at)->live && random() % 2 == 0) {
            chain.bury(**at);
        } else {
            // Few distinct timestamps force many ties, above all in each third step with only
            // three values. The step as offset keeps the keys unique.
            const Timestamp timestamp(
                static_cast<std::int64_t>(random() % (step % 3 == 0 ? 3 : 100)), 1);
            auto& previous = chain.skipNewer(**at, timestamp);
            while (at + 1 != plain.end() && timestamp < at[1]->key.timestamp) ++at;
            ASSERT_EQ(&previous, *at) << step;
            plain.insert(at + 1, chain.insertAfter(previous, {{timestamp, step}, true}));
        }

        std::vector<Node*> live;
        std::copy_if(plain.begin(), plain.end(), std::back_inserter(live),
                     std::mem_fn(&Node::live));
        ASSERT_EQ(chain.liveCount(), live.size());
        ASSERT_EQ(chain.firstLive(), live.empty() ? nullptr : live.front());
        ASSERT_EQ(chain.lastLive(), live.empty() ? nullptr : live.back());
        // May be one past the last live element, where the answer is null.
        const auto position = random() % (live.size() + 1);
        ASSERT_EQ(chain.liveAt(position), position < live.size() ? live[position] : nullptr);
        const auto& any = *plain[random() % plain.size()];
        ASSERT_EQ(NodeChain::liveRank(any),
                  std::count_if(plain.begin(), std::find(plain.begin(), plain.end(), &any),
                                std::mem_fn(&Node::live)));
    }
    // Walks the links with tombstones included, which the live checks above do not cover.
    for (std::size_t i = 1; i < plain.size(); ++i)
        ASSERT_EQ(NodeChain::next(*plain[i - 1]), plain[i]);
}

}  // namespace
}  // namespace mirelto
