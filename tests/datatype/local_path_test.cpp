/*
 * Checks the local side of a datatype: the life-cycle calls, and what a write must pass before it
 * takes effect. A call or write has to be allowed by the state, the permission, the limits and the
 * value, and then be stored through the helper. If storing fails, state, clock and content must be
 * as they were before. The helper's flags stand in for a failing store, an anonymous user or
 * another user. After close() writes go on in memory without operations or clock ticks.
 */
#include <functional>

#include <gmock/gmock.h>

#include "config/extended_config.h"
#include "support/kinds.h"
#include "support/replica.h"

namespace mirelto {
namespace {

using namespace test;
using State = ExtendedState;

// The tests run through this list, so a state added to the engine has to be added here to be
// covered.
constexpr State STATES[] = {State::UNDEFINED,      State::ATTACHING,
                            State::LOCALLY_STORED, State::LOCAL_DELETING,
                            State::KEY_CONFLICT,   State::ATTACHING_OR_CREATING,
                            State::ATTACHED,       State::DETACHING,
                            State::DELETING,       State::MEMORY_ONLY};

/// An owned counter, forced into `state`.
Replica<IntCounter> counterIn(State state) {
    // The user becomes the owner, so a refusal in these tests comes from the state and not from a
    // missing permission. The state is set directly, without the operations that a real transition
    // would make.
    Replica<IntCounter> counter(1);
    counter.impl().updateClientNumAndOwner(1, counter.helper->user);
    counter.impl().setState(state);
    return counter;
}

// Each call is tried in each state, first with a failing store and then with a working one. The
// order matters, as the second try may change the state.
TEST(LifeCycle, EachCallMovesOnlyFromItsStatesAndOnlyIfStored) {
    const struct {
        const char* name;
        std::function<bool(Datatype&)> call;
        // The states the call may start from, each with the state it leads to. In a state that is
        // not listed the call must return false and change nothing.
        std::map<State, State> moves;
    } calls[] = {
        {"create",
         [](auto& d) { return d.create(Permission::NONE); },
         {{State::UNDEFINED, State::LOCALLY_STORED}}},
        {"attachOrCreate",
         [](auto& d) { return d.attachOrCreate(Permission::NONE); },
         {{State::UNDEFINED, State::ATTACHING_OR_CREATING}}},
        {"attach", &Datatype::attach, {{State::UNDEFINED, State::ATTACHING}}},
        {"detach", &Datatype::detach, {{State::ATTACHED, State::DETACHING}}},
        {"remove",
         &Datatype::remove,
         {{State::ATTACHED, State::DELETING},
          {State::LOCALLY_STORED, State::LOCAL_DELETING},
          {State::KEY_CONFLICT, State::MEMORY_ONLY}}},
        {"rename",
         [](auto& d) { return d.getKeyConflictResolver().rename("new"); },
         {{State::KEY_CONFLICT, State::LOCALLY_STORED}}},
    };
    for (const auto& [name, call, moves] : calls) {
        for (const auto from : STATES) {
            SCOPED_TRACE(std::string(name) + " in " + getExtendedStateAsString(from));
            auto counter = counterIn(from);
            counter.helper->failWrites = true;
            // False whether the state forbids the call or the store fails. The lamport and the key
            // are checked as well, since a create takes a tick and a rename replaces the key
            // before the outcome is known.
            EXPECT_FALSE(call(*counter.datatype));
            EXPECT_EQ(counter.impl().getState(), from);
            EXPECT_EQ(counter.impl().getLamport(), 0);
            EXPECT_EQ(counter->getKey(), "key");

            counter.helper->failWrites = false;
            const bool allowed = moves.count(from) != 0;
            EXPECT_EQ(call(*counter.datatype), allowed);
            EXPECT_EQ(counter.impl().getState(), allowed ? moves.at(from) : from);
        }
    }
}

TEST(LifeCycle, EachStateHasItsPublicFaceRequestFlagsAndAnswerToAWrite) {
    // Lies outside the flags, because 0 is a real answer: an attached datatype sends a request
    // with no flag set.
    constexpr int NO_REQUEST = -1;
    // The flags are 0x01 create, 0x02 attach, 0x04 detach and 0x08 delete, and they combine: 0x03
    // asks for either of the first two, and 0x09 creates and deletes. The public name can hide the
    // difference that matters to a write: LOCAL_DELETING and DETACHING read as MEMORY_ONLY but
    // refuse it, while the real MEMORY_ONLY accepts it.
    const std::tuple<State, const char*, int, int> cases[] = {
        {State::UNDEFINED, "UNDEFINED", NO_REQUEST, 10003},
        {State::ATTACHING, "ATTACHING", 0x02, 10003},
        {State::LOCALLY_STORED, "LOCALLY_STORED", 0x01, 0},
        {State::LOCAL_DELETING, "MEMORY_ONLY", 0x09, 10003},
        {State::KEY_CONFLICT, "KEY_CONFLICT", NO_REQUEST, 10003},
        {State::ATTACHING_OR_CREATING, "ATTACHING", 0x03, 10003},
        {State::ATTACHED, "ATTACHED", 0x00, 0},
        {State::DETACHING, "MEMORY_ONLY", 0x04, 10003},
        {State::DELETING, "ATTACHED", 0x08, 10003},
        {State::MEMORY_ONLY, "MEMORY_ONLY", NO_REQUEST, 0},
    };
    for (const auto& [state, text, flags, expectedCode] : cases) {
        SCOPED_TRACE(getExtendedStateAsString(state));
        auto counter = counterIn(state);
        EXPECT_STREQ(counter->getStateAsString(), text);
        auto code = Datatype::OK;
        // A refused write returns the unchanged value, 0.
        EXPECT_EQ(counter->increase(1, code), expectedCode == 0 ? 1 : 0);
        EXPECT_EQ(code, expectedCode);

        counter.impl().applyServerPushOnly(counter.impl().getUuid(), {5, 0});
        const auto request = counter.impl().createOperationQueuePack();
        EXPECT_EQ(request ? request->getFlags() : NO_REQUEST, flags);
        // hasUpdate() must agree with the line above, or the client would send nothing when it
        // should or ask for a request that is not made.
        EXPECT_EQ(counter.impl().hasUpdate(), flags != NO_REQUEST);
    }
}

TEST(LifeCycle, EachResultReadsAsTheServiceWordsIt) {
    // The texts are compared letter for letter, so a change of wording in the engine fails here.
    // Numbers without a text, such as 9 or -104, read as "Unknown", and of the listed results only
    // 10 to 13 count as successful.
    const std::tuple<int, const char*, bool> cases[] = {
        {9, "Unknown", false},
        {10, "Datatype has been successfullly attached", true},
        {11, "Datatype has been successfully created", true},
        {12, "Datatype has been successfully detached", true},
        {13, "Datatype has been successfully deleted", true},
        {14, "Unknown", false},
        {-11, "Fail to create Datatype. The key is being used by another Datatype", false},
        {-101,
         "Datatype is deleted untraceably; it might be deleted in the dashboard or long long time "
         "ago.",
         false},
        {-102, "Attaching Datatype has failed", false},
        {-103, "Accessing Datatype is not permitted", false},
        {-104, "Unknown", false},
        {-105, "Unknown", false},
        {-106,
         "Failed to create Datatype. Because user has no permission. This is mainly because user "
         "is anonymous",
         false},
        {-128, "Datatype has been refused to be synchronized but the reason is not certain", false},
    };
    for (const auto& [result, text, successful] : cases) {
        const BaseStateChangeParam param(nullptr, DatatypeState::ATTACHED,
                                         static_cast<DatatypeResult>(result));
        EXPECT_STREQ(param.getResultAsString(), text) << result;
        EXPECT_EQ(param.isSuccessful(), successful) << result;
    }
    // The host's table has no room for the engine's own states.
    EXPECT_STREQ(getDatatypeStateAsString(static_cast<DatatypeState>(2)), "Unknown");
    EXPECT_STREQ(getExtendedStateAsString(State::LOCAL_DELETING), "LOCAL_DELETING");
    // 5 belongs to no state, which leads to the fallback text.
    EXPECT_STREQ(getExtendedStateAsString(static_cast<State>(5)), "Unknown Datatype State");
}

TEST(LifeCycle, AnAnonymousUserCannotCreate) {
    Replica<IntCounter> counter(1);
    counter.helper->anonymous = true;
    // Both calls run, since the first returns false. The refusals leave the state as it was, so
    // attach() is still possible, and it needs no right to create.
    EXPECT_FALSE(counter->create(Permission::READ) || counter->attachOrCreate(Permission::READ));
    EXPECT_TRUE(counter->attach());
}

// The fingerprint is compared after each failed write, because a change that is only partly undone
// would otherwise show up much later, or not at all.
TEST(LocalWrite, AWriteThatIsNotStoredChangesNothing) {
    std::mt19937 random(1);
    for (const auto& kind : KINDS) {
        Replica<Datatype> replica(1, kind.typeInfo, kind.typeNum);
        replica.attached();
        for (int round = 0; round < 50; ++round) {
            const auto before = fingerprintOf(*replica.datatype);
            replica.helper->failWrites = true;
            ASSERT_EQ(writeAtRandom(*replica.datatype, random), Datatype::DATABASE_ERROR) << kind;
            ASSERT_EQ(fingerprintOf(*replica.datatype), before) << kind;
            replica.helper->failWrites = false;
            ASSERT_EQ(writeAtRandom(*replica.datatype, random), Datatype::OK) << kind;
        }
        EXPECT_EQ(replica.unsent().size(), 50U) << kind;
        // One request for each of the 50 stored writes and one from attaching. The failed writes
        // asked for none.
        EXPECT_EQ(replica.helper->syncRequests, 51) << kind;
    }
}

TEST(LocalWrite, TheQueueLimitIsInclusiveAndAcknowledgementFreesIt) {
    // The configuration is shared by the whole process, so the old one is put back at the end.
    const auto saved = ExtendedConfig::getConfig();
    Config::setMaxOperationQueueSize(1024);
    Replica<IntCounter> counter(1);
    counter.attached();
    auto code = Datatype::OK;
    while (code == Datatype::OK) counter->increase(1, code);
    EXPECT_EQ(code, Datatype::OPERATION_QUEUE_SIZE_EXCEEDED);
    // An increase counts 4 bytes, so 1024 / 4 = 256 of them fill the queue exactly. The 257th is
    // refused and the value does not move.
    EXPECT_EQ(counter->getValue(), 256);
    // Acknowledging one operation frees 4 bytes, just enough for one more increase.
    ASSERT_TRUE(counter.apply(counter.reply({}, 0, 1)));
    EXPECT_EQ(counter->increase(1), 257);
    ExtendedConfig::setConfig(saved);
}

TEST(LocalWrite, AReaderCannotWriteNorGrantItselfAccess) {
    Replica<IntCounter> counter(1);
    counter.attached();
    // Must come before the change of user, as only the owner can grant this here.
    ASSERT_TRUE(counter->setPublicAccess(Permission::READ));
    counter.helper->user = UUID(2, 2);

    auto code = Datatype::OK;
    counter->increase(1, code);
    EXPECT_EQ(code, Datatype::NO_WRITE_PERMISSION);
    // A reader who could widen the public access, or add an entry for itself, could get around the
    // check on writes.
    EXPECT_FALSE(counter->setPublicAccess(Permission::READ_WRITE));
    EXPECT_FALSE(counter.impl().updateUserAcl(UUID(2, 2), Permission::READ_WRITE));
    EXPECT_FALSE(counter->remove());
    EXPECT_TRUE(counter->hasReadPermission());
    EXPECT_FALSE(counter->hasWritePermission());
}

TEST(LocalWrite, TheHistorySizeIsBoundedAndReplicated) {
    Replica<IntCounter> author(1), reader(2);
    author.attached();
    // The allowed range starts at 10, and 50001 is above its end. Neither refused call may leave
    // an operation behind for the reader below.
    EXPECT_FALSE(author->setMaxHistorySize(9) || author->setMaxHistorySize(50001));
    EXPECT_TRUE(author->setMaxHistorySize(10));
    ASSERT_TRUE(reader.attached().receive(author.unsent()));
    EXPECT_EQ(reader->getMaxHistorySize(), 10U);
    // The size travels as text. "1x" is not a number as a whole, so it reads as 0 and not as 1.
    ASSERT_TRUE(reader.receive({remote(5, "B2 00 00 00 01 AA'maxHisSize' A2'1x'" + at(9, 9))}));
    EXPECT_EQ(reader->getMaxHistorySize(), 0U);
}

TEST(LocalWrite, AClosedDatatypeGoesOnInMemory) {
    Replica<BaseList> list(1, TypeInfo(Type<int>::value));
    list.attached().impl().close();
    // Taken after close(), so the comparison at the end covers just the writes made in memory.
    const auto stored = list.helper->operations;
    // Starts as an error to show that a successful write sets the code to OK.
    auto code = Datatype::DATABASE_ERROR;
    list->pushBack(1, code);
    list->pushAll({2, 3}, code);
    list->pushBack(4, code);
    list->popAll({2}, code);
    EXPECT_EQ(code, Datatype::OK);
    EXPECT_EQ(list.content(), "1 3 4");
    // The clock stands still, so both calls carry the same time. The second must still replace the
    // first, although an equal timestamp loses between replicas.
    EXPECT_TRUE(list->setPublicAccess(Permission::READ) && list->setPublicAccess(Permission::NONE));
    EXPECT_EQ(list->getPublicAccess(), Permission::NONE);
    // Still the tick used by attaching.
    EXPECT_EQ(list.impl().getLamport(), 1);
    EXPECT_EQ(list.helper->operations, stored);
}

TEST(LocalWrite, AValueThatPeersCouldNotReadBackIsRefusedByEveryWrite) {
    JsonObject notFinite, badText, badName, tooDeep;
    // Infinity has no form in JSON. The next two are not valid UTF-8: FF cannot occur in it, and
    // C3 needs a byte after it.
    notFinite.insert("n", HUGE_VAL);
    badText.insert("t", std::string("\xFF"));
    badName.insert("\xC3", 1);
    // 512 nested arrays, which the object around them below turns into 513 levels.
    const auto nested = JsonParser::parseArray(std::string(512, '[') + std::string(512, ']'));
    tooDeep.insert("d", nested);

    Variable<Value> variable("v");
    Array<Value> array("a", 1);
    Map<Value, Value> map("m");
    List<Value> list("l");
    for (const Value bad : {notFinite, badText, badName, tooDeep}) {
        // The codes start as OK, so a write that fails to report the refusal is noticed.
        std::vector<Datatype::ErrorCode> codes(9, Datatype::OK);
        variable.set(bad, codes[0]);
        array.set(0, bad, codes[1]);
        map.put(1, bad, codes[2]);
        map.put(bad, 1, codes[3]);
        // The first pair is valid, but the batch must not be applied in part. The emptiness checks
        // after the loop would show it.
        map.putAll({{1, 1}, {2, bad}}, codes[4]);
        list.insert(0, bad, codes[5]);
        list.pushFront(bad, codes[6]);
        list.pushBack(bad, codes[7]);
        list.pushAll({1, bad}, codes[8]);
        EXPECT_THAT(codes, testing::Each(Datatype::INVALID_ARGUMENT));
    }
    EXPECT_TRUE(variable.get().isNull() && array[0].isNull() && map.empty() && list.empty());

    JsonObject deepest;
    // One array less: 511 inside the object make 512 levels, the deepest that is tried and
    // accepted.
    deepest.insert("d", *nested[0]);
    // A control character can be escaped in JSON, so unlike the bytes above it does not make the
    // text unreadable.
    deepest.insert("control", std::string("\x01"));
    EXPECT_TRUE(Value(deepest).isPortable());
}

}  // namespace
}  // namespace mirelto
