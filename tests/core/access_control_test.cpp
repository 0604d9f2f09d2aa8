/*
 * Checks access lists and named settings, which follow the same rules: an entry gives way only to
 * one with a later timestamp, and both pack in a fixed order. Each can be packed with or without
 * timestamps, and the tests read the packed bytes back to compare.
 */
#include "core/access_control.h"

#include <gtest/gtest.h>

#include "support/bytes.h"
#include "transform/packer.h"
#include "transform/unpacker.h"

namespace mirelto {
namespace {

using test::hex;

// The first half of ANN is negative, so she comes before BOB in signed order; unsigned, she would
// come last. In the bytes, C4 10 is the MessagePack head for 16 raw bytes, and each half is
// little-endian.
const UUID ANN(-1, 0), BOB(1, 0);
const std::string ANN_BYTES = "C410 FFFFFFFFFFFFFFFF 0000000000000000";
const std::string BOB_BYTES = "C410 0100000000000000 0000000000000000";

TEST(AccessControl, ALevelGrantsThoseBelowIt) {
    const ACL list({{ANN, ACE(Permission::READ)}});
    EXPECT_TRUE(list.hasPermission(ANN, Permission::READ));
    EXPECT_FALSE(list.hasPermission(ANN, Permission::READ_WRITE));
    EXPECT_FALSE(list.hasPermission(BOB, Permission::READ));
    // A user who is not listed still passes when no permission is asked for.
    EXPECT_TRUE(list.hasPermission(BOB, Permission::NONE));
    // 2 lies between READ, packed as 1, and READ_WRITE, packed as 3, and is not accepted as a
    // level.
    EXPECT_FALSE(checkPermission(Permission::READ_WRITE, Permission(2)));
}

TEST(AccessControl, OnlyAStrictlyLaterEntryWins) {
    auto entry = ACE::createNullAce();
    EXPECT_TRUE(entry.update(ACE(Permission::READ)));
    // Both entries carry the same default timestamp, and a tie keeps the first one, even against a
    // higher level.
    EXPECT_FALSE(entry.update(ACE(Permission::READ_WRITE)));
    EXPECT_FALSE(entry.update(ACE::createNullAce()));

    ACL list({{ANN, ACE(Permission::READ, {5, 1})}});
    // Returns how many entries changed: ANN's has clock 4 against 5 and loses, BOB's is new.
    EXPECT_EQ(list.apply(ACL({{ANN, ACE(Permission::NONE, {4, 1})}, {BOB, entry}})), 1);
    EXPECT_TRUE(list.hasPermission(ANN, Permission::READ));

    DatatypeConfig config;
    EXPECT_TRUE(config.insertOrUpdate("k", "a", {5, 1}));
    EXPECT_FALSE(config.insertOrUpdate("k", "b", {5, 1}));
    // With equal clocks the second field decides, so {5, 2} beats {5, 1}.
    EXPECT_TRUE(config.insertOrUpdate("k", "cc", {5, 2}));
    EXPECT_EQ(config.size(), 15U);
}

TEST(AccessControl, ListsPackInTheSignedOrderOfTheirUsers) {
    // BOB is given first, yet ANN must be packed first. Her "03 01 07" is level, clock and client.
    const ACL list(
        {{BOB, ACE(Permission::READ, {2, 7})}, {ANN, ACE(Permission::READ_WRITE, {1, 7})}});
    Packer packer;
    list.pack(packer);
    list.packWithoutTimestamp(packer);
    EXPECT_EQ(packer.finish(), hex("02" + ANN_BYTES + "03 01 07" + BOB_BYTES + "01 02 07" + "02" +
                                   ANN_BYTES + "03" + BOB_BYTES + "01"));
    Unpacker unpacker(packer.finish());
    EXPECT_EQ(ACL::create(unpacker), list);

    Unpacker repeated(hex("02" + ANN_BYTES + "01" + ANN_BYTES + "03"));
    // When a user appears twice in the input, the first entry stays.
    EXPECT_EQ(ACL::createWithoutTimestamp(repeated), ACL({{ANN, ACE(Permission::READ)}}));
}

TEST(AccessControl, SettingsPackInNameOrder) {
    const DatatypeConfig config({{"b", {"x", {2, 7}}}, {"a", {"", {1, -1}}}});
    Packer packer;
    config.pack(packer);
    config.packWithoutTimestamp(packer);
    EXPECT_EQ(packer.finish(), hex("02 A1'a' A0 01 FF A1'b' A1'x' 02 07"
                                   "02 A1'a' A0 A1'b' A1'x'"));
    Unpacker unpacker(packer.finish());
    EXPECT_EQ(DatatypeConfig::create(unpacker), config);

    // Goes on with the same unpacker, which now stands at the second form. Entries read without a
    // time get the minimum one, so a timestamp just one client number higher replaces them.
    auto untimed = DatatypeConfig::createWithoutTimestamp(unpacker);
    DatatypeConfig::Entry entry("", Timestamp::null());
    ASSERT_TRUE(untimed.get("a", entry));
    EXPECT_EQ(entry, DatatypeConfig::Entry("", Timestamp::minimum()));
    EXPECT_TRUE(untimed.insertOrUpdate("a", "y", {MIN_LAMPORT, MIN_SESSION + 1}));

    Unpacker repeated(hex("02 A1'k' A1'1' A1'k' A1'2'"));
    EXPECT_EQ(DatatypeConfig::createWithoutTimestamp(repeated),
              DatatypeConfig({{"k", {"1", Timestamp::minimum()}}}));
}

}  // namespace
}  // namespace mirelto
