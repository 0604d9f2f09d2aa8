/*
 * Pins the bytes that operations, request bundles, type infos and properties are packed into, and
 * checks how those bytes are read back. Expected values are written as hex text, which hex() turns
 * into the raw string, and most cases compare a fresh pack() with it. Later tests build objects
 * from the same pieces to check access rights, the class a factory picks, and which operations a
 * queue or an arriving bundle keeps. A changed byte here means that stored data and peers no
 * longer agree with the code.
 */
#include <gmock/gmock.h>

#include "support/replica.h"

namespace mirelto {
namespace {

using namespace test;

// C4 10 announces 16 raw bytes. Each half is little-endian, so this is UUID(1, 1).
const std::string OWNER = "C410 0100000000000000 0100000000000000";

TEST(OperationEncoding, EveryBodyReadsBackToTheSameBytes) {
    const struct {
        int typeNum;
        // Accounted size, which is not the packed length. The numbers fit 12 for a timestamp, 4
        // for an int and 1 for a bool: MapPuts has 12 + 4 + 1 + 4 + 1 = 22.
        const char* name;
        std::string body;
        std::size_t size;
    } cases[] = {
        {1, "Create", "A1 05 A2 0102", 3},
        {2, "Delete", "", 0},
        {3, "Error", "D0DF", 4},
        {4, "Snapshot", "A1 05 07 A0", 9},
        {5, "Acl", "AB 01 03 0509 00 00 01 A1'k' A1'v' 0509", 12 + 33 + 14},
        {11, "IntCounterInc", "FB", 4},
        {21, "RealCounterInc", "CB3FF8000000000000", 8},
        {31, "MapPut", "0201 05A2'ab' 0509", 18},
        {32, "MapRemove", "0201 0509", 16},
        {33, "MapPuts", "0509 02 0201 01C3 0202 01C2", 22},
        {34, "MapRemoves", "0509 02 0202 0201", 20},
        {51, "ListAdd", "0201 A2 0409 0509", 32},
        {52, "ListRemove", "A3 040902 0509", 28},
        {53, "ListSet", "0201 A2 0409 0509", 32},
        {54, "ListAdds", "A2 0409 0509 0201 0202", 36},
        {55, "ListRemoves", "0509 A2 0409 A3 040901", 44},
        {61, "VariableSet", "0201 0509", 16},
        {71, "ArraySet", "02 0201 0509", 20},
        {72, "ArraySets", "02 0509 0201 0202", 25},
    };
    for (const auto& [typeNum, name, body, size] : cases) {
        // The second string's header is 0xA0 plus its length, a MessagePack form that holds at
        // most 31 bytes, so a longer body in the table would need another header. The bytes 05 09
        // 01 come back as lamport 5, client 9, sequence 1.
        const auto bytes =
            hex(fmt::format("{:02x} FF A3 050901 {:02x}", typeNum, 0xA0 + hex(body).size()) + body);
        const auto operation = Operation::createOperation(bytes);
        EXPECT_EQ(operation->toString(),
                  fmt::format(
                      "Name({}), Type({}), LocalLamport(5), [ Epo : 0, Lam : 5, Cli : 9, Seq : 1 ]",
                      name, typeNum));
        EXPECT_EQ(operation->size(), size) << name;
        EXPECT_EQ(operation->pack(), bytes) << name;
    }
    // 0x63 is type 99, which has no registered operation.
    EXPECT_THROW(Operation::createOperation(hex("63 FF A3050901 A0")),
                 UnreigsteredOperationException);
}

TEST(OperationEncoding, ARequestCarriesTheKeyOnlyWhileTheServiceNeedsIt) {
    Replica<BaseArray> array(7, TypeInfo(Type<int>::value, std::size_t{1}));
    array.impl().setUuid({1, 1});
    array->create(Permission::READ);
    // The lowest int64 and the lowest int32, so a timestamp that no other sorts below.
    const std::string minimum = "D38000000000000000 D280000000";
    // DA carries a 16-bit length, so a field added inside must be counted in each length around
    // it: 0x25 is 37 bytes of property, and 0x38, 0x4D and 0x50 wrap it in turn.
    const auto property = "DA0025" + OWNER + "01 01" + minimum + "00 00 00";
    const auto create = "01 01 AF" + at(1, 7) + "D280000001 DA0038 AF 00" + minimum + property;
    EXPECT_EQ(array.impl().createOperationQueuePack()->pack(),
              hex("01" + OWNER + "04 D18000 00 D280000001 DA0050 DA004D" + create +
                  "A3'key' A4 01020201"));

    // The reply confirms the creation and one operation of ours. The next request then leaves out
    // the key and the type info.
    ASSERT_TRUE(array.apply(array.reply({}, Bundle::CREATE, 1)));
    array->detach();
    EXPECT_EQ(array.impl().createOperationQueuePack()->pack(),
              hex("04" + OWNER + "04 D18000 01 D280000001 A0"));

    // What the stream holds decides, not the flags.
    const auto bare = Bundle::unpack(hex("03" + OWNER + "04 D18000 01 D280000001 A0"));
    EXPECT_TRUE(bare.hasCreate() && bare.hasAttach());
    EXPECT_EQ(bare.getKey(), "");
    EXPECT_FALSE(bare.getTypeInfo().hasValue());
}

TEST(TypeInfo, PacksItsPropertiesInOrder) {
    // In the packed form 00 precedes the key type, 01 the value type and 02 the size. The size is
    // packed but does not show in the text.
    const std::tuple<TypeInfo, const char*, const char*> cases[] = {
        {{}, "", ""},
        {TypeInfo(Type<Value>::value), "01 09", "<Value>"},
        {{Type<std::string>::value, Type<int>::value}, "00 05 01 02", "<std::string, int>"},
        {{Type<bool>::value, std::size_t{1000}}, "01 01 02 CD03E8", "<bool>"},
    };
    for (const auto& [info, bytes, text] : cases) {
        EXPECT_EQ(info.pack(), hex(bytes));
        EXPECT_TRUE(TypeInfo::createTypeInfo(hex(bytes)) == info);
        EXPECT_EQ(info.toString(), text);
    }
    EXPECT_THROW(TypeInfo::createTypeInfo(hex("03 01")), UnknownTypeTag);
}

TEST(DatatypeProperty, GrantsByOwnerPublicEntryOrList) {
    const UUID owner(1, 1), member(2, 0), stranger(3, 0);
    const auto bytes =
        hex(OWNER + "00 00 01 C410 0200000000000000 0000000000000000 01 0509 01 A1'k' A1'v' 0509");
    auto property = DatatypeProperty::create(bytes);
    EXPECT_EQ(property.pack(), bytes);
    EXPECT_TRUE(property.hasWritePermission(owner));
    EXPECT_TRUE(property.hasReadPermission(member));
    EXPECT_FALSE(property.hasWritePermission(member));
    EXPECT_FALSE(property.hasReadPermission(stranger));
    // Applying a property to itself brings nothing newer, hence false.
    EXPECT_FALSE(property.apply(property));
    property.setPublicAccess(Permission::READ_WRITE, {6, 9});
    EXPECT_TRUE(property.hasWritePermission(stranger));
}

TEST(DatatypeFactory, MakesTheClassOfTheElementTypes) {
    const auto map = [](std::int8_t key, std::int8_t value) {
        return DatatypeFactory::createDatatype("k", BaseMap::TYPE_NUM, TypeInfo(key, value));
    };
    // One byte each for the datatype, key and value types: 5, 5 and 2 give 0x05050200.
    EXPECT_EQ(toLookupValue(5, map(5, 2)->getImpl()->getTypeInfo()), 0x05050200);
    EXPECT_TRUE((std::dynamic_pointer_cast<Map<int, JsonObject>>(map(2, 8))));
    EXPECT_TRUE((std::dynamic_pointer_cast<Map<Time, std::string>>(map(7, 7))));
    EXPECT_EQ(map(7, 7)->getImpl()->getTypeAsString(), "Map<Time, Time>");
    // Tag 1 is a valid value type but has no map class as a key.
    EXPECT_THROW(map(1, 5), UnregisteredDatatypeException);
}

// The operations differ only in their sequence number, and each counts 4 bytes in a queue.
OperationList numbered(std::initializer_list<int> sequenceNums) {
    OperationList operations;
    for (const int sequenceNum : sequenceNums) {
        operations.emplace_back(remote(11, "01"))->setOperationId({0, 1, 9, sequenceNum});
    }
    return operations;
}

TEST(OperationQueue, AnswersOnlyWhenItReachesBackAndKeepsItsSum) {
    // Operation 6 is gone, so a list starting at 7 would hide a gap. The answer is empty instead.
    EXPECT_EQ(OperationQueue(numbered({7, 8})).asListAfterSequenceNum(5).size(), 0U);
    EXPECT_EQ(OperationQueue(numbered({6, 7, 8})).asListAfterSequenceNum(5).size(), 3U);
    OperationQueue queue(3);
    for (const auto& operation : numbered({3, 4, 7, 5})) queue.put(operation);
    // Removal stops at the first larger number. The 5 queued behind the 7 therefore stays, and two
    // operations of 4 bytes make 8.
    queue.removeEqualToOrLessThan(5);
    EXPECT_EQ(queue.peek()->getSequenceNum(), 7);
    EXPECT_EQ(queue.getContentSize(), 8U);
}

TEST(Bundle, DropsWhatWasSeenAndRefusesWhatDoesNotFollowOn) {
    const struct {
        CheckPoint arrived;
        bool valid;
        std::size_t left;
    } cases[] = {{{95, 5}, true, 3},
                 {{96, 5}, true, 4},
                 {{97, 5}, false, 4},
                 {{90, 3}, true, 0},
                 {{91, 5}, false, 4}};
    for (const auto& [arrived, valid, left] : cases) {
        Bundle bundle(UUID(), "", 1, 0, OperationQueue(numbered({1, 2, 3, 4})), arrived, {}, 0);
        // From {90, 3} to {95, 5} the first number rises by 5, of which 2 are our own, so 3 of the
        // 4 operations are new and the oldest is dropped. {97, 5} would need 5 and {91, 5} gives
        // -1, so both are refused with the queue untouched.
        EXPECT_EQ(bundle.validateAndRemoveDuplicateOperations(1, "k", {90, 3}), valid) << arrived;
        EXPECT_EQ(bundle.getOperationQueue().size(), left) << arrived;
    }
}

}  // namespace
}  // namespace mirelto
