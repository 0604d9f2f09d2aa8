/*
 * Fixes the order, the packed bytes and the arithmetic of the identifiers that put operations in
 * sequence: UUIDs, timestamps, operation ids and check points, and also the client record. The
 * clocks and sequence numbers start at or reach the ends of their ranges, so the cases sit mostly
 * at those limits.
 */
#include <gmock/gmock.h>

#include "core/client_record.h"
#include "core/clocks.h"
#include "core/uuid.h"
#include "support/bytes.h"

namespace mirelto {
namespace {

using test::hex;

TEST(Uuid, BytesAreLittleEndianAndTheOrderIsSigned) {
    // The last byte of the first half is its highest, so 80 makes that half negative and the UUID
    // sorts before the empty one.
    const UUID uuid(hex("0100000000000080 0200000000000000").data());
    EXPECT_EQ(uuid, UUID(MIN_LAMPORT + 1, 2));
    EXPECT_EQ(uuid.toString(), "01000000000000800200000000000000");
    EXPECT_LT(uuid, UUID::getEmptyUuid());
    EXPECT_LT(UUID(0, -1), UUID(0, 0));
    EXPECT_LT(UUID(0, 5), UUID(1, 0));
}

TEST(Uuid, ANewOneIsRandomAndOfVersionFour) {
    // The 13th digit is the version, and the 17th holds the variant, which allows only 8, 9, a or
    // b.
    EXPECT_THAT(UUID().toString(),
                testing::MatchesRegex("[0-9a-f]{12}4[0-9a-f]{3}[89ab][0-9a-f]{15}"));
    EXPECT_NE(UUID(), UUID());
}

TEST(Timestamp, ComparesByEpochThenClockThenClient) {
    const auto at = [](std::int16_t epoch, std::int64_t lamport, int client) {
        return Timestamp(OperationId(epoch, lamport, client, 0));
    };
    // The size of the result names the field that decided: 3 for the epoch, 2 for the clock, 1 for
    // the client. The sign gives the direction. A clock of 1LL << 47 needs more than 32 bits and
    // still must not count as an epoch.
    const std::tuple<Timestamp, Timestamp, int> cases[] = {
        {at(1, 0, 0), at(0, 99, 9), 3},         {at(0, 0, 0), Timestamp::null(), 3},
        {at(0, 0, 0), Timestamp::minimum(), 3}, {at(0, 1LL << 47, 0), at(0, 1, 9), 2},
        {at(0, 1, 5), at(0, 1, -1), 1},         {Timestamp(OperationId()), Timestamp::minimum(), 0},
    };
    for (const auto& [later, earlier, expected] : cases) {
        EXPECT_EQ(later.compareTo(earlier), expected);
        EXPECT_EQ(earlier.compareTo(later), -expected);
    }
}

TEST(OperationId, PacksTheEpochIntoTheTopOfTheClock) {
    EXPECT_EQ(OperationId().pack(), hex("D38000000000000000 D280000000 D280000000"));
    // D3 heads a 64-bit integer: FFFF is epoch -1 in the top 16 bits, and the other 48 hold clock
    // 5. Client and sequence follow as separate numbers.
    const auto bytes = hex("D3FFFF000000000005 07 09");
    EXPECT_EQ(OperationId(-1, 5, 7, 9).pack(), bytes);
    EXPECT_EQ(OperationId::createOperationId(bytes).toString(),
              "[ Epo : -1, Lam : 5, Cli : 7, Seq : 9 ]");
}

TEST(OperationId, TheClockAdvancesUpToItsEndAndTheSequenceWraps) {
    // A clock behind the given 5 jumps to it, so 3 becomes 5. One that is level or ahead goes up
    // by one, so 5 becomes 6 and 7 becomes 8. At the maximum it stays.
    const std::pair<std::int64_t, std::int64_t> cases[] = {
        {7, 8}, {3, 5}, {5, 6}, {MAX_LAMPORT - 1, MAX_LAMPORT}, {MAX_LAMPORT, MAX_LAMPORT}};
    for (const auto& [clock, expected] : cases) {
        EXPECT_EQ(OperationId(0, clock, 0, 0).syncLamport(5), expected);
    }
    OperationId id(3, 99, 42, INT32_MAX);
    // The postfix form returns the id from before the step. The sequence number was at its maximum
    // and wraps to the lowest value.
    EXPECT_EQ(id++.getLamport(), 99);
    EXPECT_EQ(id.toString(), "[ Epo : 3, Lam : 100, Cli : 42, Seq : -2147483648 ]");
    EXPECT_EQ((--id).getSequenceNum(), INT32_MAX);
    // Epoch and clock go back to 0, but client and sequence number are kept.
    id.reset();
    EXPECT_EQ(id.toString(), "[ Epo : 0, Lam : 0, Cli : 42, Seq : -2147483648 ]");
}

TEST(CheckPoint, MergesFieldByField) {
    auto point = CheckPoint::unpack(hex("0A 05"));
    // The larger value wins in each field: 10 and 5 merged with 7 and 9 give 10 and 9.
    point.updateCheckPoint({7, 9});
    EXPECT_EQ(point.pack(), hex("0A 09"));
    // The number in brackets is the distance from MIN_SEQUENCE. From 0 that distance does not fit
    // in 32 bits and wraps.
    EXPECT_EQ(CheckPoint(0, 0).toString(), "[ Lamport : 0, Seq : 0(-2147483648) ]");
    EXPECT_EQ(CheckPoint(2, MIN_SEQUENCE + 5).toString(), "[ Lamport : 2, Seq : -2147483643(5) ]");
}

TEST(Client, ARecordMadeFromANameIsNewUnnumberedAndUnstored) {
    const Client ann(ClientId("ann"), 0, 0, ClientState::ONLINE);
    EXPECT_EQ(ann.getUuid().toString()[12], '4');
    // The UUID is random and not derived from the name, so two records for "ann" differ.
    EXPECT_NE(ann.getUuid(), ClientId("ann").getUuid());
    EXPECT_EQ(ann.getNum(), MIN_SESSION);
    EXPECT_EQ(ann.getOwner(), UUID::getEmptyUuid());
    EXPECT_EQ(ann.getId(), -1);
    EXPECT_STREQ(ann.getStateAsString(), "Online");

    Client copy = ann;
    copy.setNum(7);
    // A state outside the known ones reads as "Offline".
    copy.setState(static_cast<ClientState>(5));
    EXPECT_EQ(ann.getNum(), MIN_SESSION);
    EXPECT_STREQ(copy.getStateAsString(), "Offline");
}

}  // namespace
}  // namespace mirelto
