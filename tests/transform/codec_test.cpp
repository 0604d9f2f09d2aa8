/*
 * Pins two byte formats to exact bytes: msgpack, through `Packer` and `Unpacker`, and a big-endian
 * one of fixed widths, through `BytePacker` and `ByteUnpacker`. The expected bytes are spelled
 * with `hex`, where a quoted part is literal text. Valid values are packed, compared and read
 * back, while malformed input has to end in `UnsupportedOperationException`. An unpacker moves
 * forward as it reads, so reads must follow the order of the bytes.
 */
#include <functional>

#include <gtest/gtest.h>

#include "support/allocations.h"
#include "support/bytes.h"
#include "transform/byte_codec.h"
#include "transform/packer.h"
#include "transform/unpacker.h"

namespace mirelto {
namespace {

using test::hex;

TEST(Msgpack, IntegersTakeTheirSmallestForm) {
    const std::pair<std::int64_t, const char*> cases[] = {
        {127, "7F"},
        {128, "CC80"},
        {256, "CD0100"},
        {65536, "CE00010000"},
        {1LL << 32, "CF0000000100000000"},
        {-32, "E0"},
        {-33, "D0DF"},
        {-129, "D1FF7F"},
        {-32769, "D2FFFF7FFF"},
        {INT64_MIN, "D38000000000000000"},
    };
    for (const auto& [value, bytes] : cases) {
        EXPECT_EQ(Packer().writeLong(value).take(), hex(bytes));
        EXPECT_EQ(Unpacker(hex(bytes)).readLong(), value);
    }
}

TEST(Msgpack, ByteStringsTakeTheOldRawForms) {
    const std::pair<std::size_t, const char*> cases[] = {
        {0, "A0"}, {31, "BF"}, {32, "DA0020"}, {65535, "DAFFFF"}, {65536, "DB00010000"}};
    // The short form holds the length in its low five bits, so 31 gives BF. From 32 on the writer
    // takes DA with a two-byte length and skips D9.
    for (const auto& [length, header] : cases) {
        const std::string text(length, 'x');
        const auto bytes = hex(header + ("'" + text + "'"));
        EXPECT_EQ(Packer().writeString(text).take(), bytes);
        EXPECT_EQ(Unpacker(bytes).readString(), text);
    }
}

TEST(Msgpack, ReadsTheFormsThatOtherWritersUse) {
    Unpacker unpacker(hex("CEFFFFFFFF CD012C CA3FC00000 D901'a' C401'b' C50001'c' C600000001'd'"));
    // Wider values are cut to the type asked for: 4294967295 becomes -1 here, and 012C, which is
    // 300, becomes 300 - 256 = 44 as a byte.
    EXPECT_EQ(unpacker.readInt(), -1);
    EXPECT_EQ(unpacker.readByte(), 44);
    EXPECT_EQ(unpacker.readDouble(), 1.5);
    for (const char* text : {"a", "b", "c", "d"}) {
        EXPECT_TRUE(unpacker.hasMore());
        EXPECT_EQ(unpacker.readString(), text);
    }
    EXPECT_FALSE(unpacker.hasMore());
    EXPECT_EQ(Packer().writeFloat(1.5F).take(), hex("CA3FC00000"));
}

TEST(Msgpack, EveryReadRefusesWhatIsCutShortOrOfAnotherKind) {
    const std::function<void(Unpacker&)> reads[] = {&Unpacker::readBool, &Unpacker::readLong,
                                                    &Unpacker::readDouble, &Unpacker::readData,
                                                    &Unpacker::readUuid};
    for (const char* bytes :
         {"", "C0", "C1", "9101", "80", "DDFFFFFFFF", "DFFFFFFFFF", "C9FFFFFFFF01", "D40100",
          "DBFFFFFFFF", "C6FFFFFFFF", "A261", "CD01", "CB0000"}) {
        for (const auto& read : reads) {
            // A new unpacker for each read, because a failed read may already have moved the
            // position.
            Unpacker unpacker(hex(bytes));
            EXPECT_THROW(read(unpacker), UnsupportedOperationException) << bytes;
        }
    }
    EXPECT_THROW(Unpacker(hex("A1'x'")).readInt(), UnsupportedOperationException);
    EXPECT_THROW(Unpacker(hex("01")).readDouble(), UnsupportedOperationException);
    // The string is complete, but its 15 bytes are one short of a UUID.
    EXPECT_THROW(Unpacker(hex("AF'fifteen bytes..'")).readUuid(), UnsupportedOperationException);
}

TEST(Msgpack, ASmallRecordNeedsNoLargeBufferWhateverItsLengthsClaim) {
    const auto claims = {hex("DDFFFFFFFF"), hex("DFFFFFFFFF"), hex("DBFFFFFFFF"), hex("C6FFFFFFFF"),
                         hex("C9FFFFFFFF01")};
    // Done before the recording starts, so that the allocations of the first refusal's logging do
    // not count towards `largest`.
    EXPECT_THROW(Unpacker(hex("C1")).readLong(), UnsupportedOperationException);  // Logs once.

    std::size_t largest = 0;
    {
        const test::LargestAllocation recording(largest);
        Packer packer;
        packer.writeValue(Value("ab")).writeUuid(UUID(1, 2));
        const auto first = packer.finish();
        // `finish` leaves the packer usable: the timestamp is appended to what is there, as FF for
        // -1 and 07 for 7, and `first` keeps the shorter bytes.
        packer.writeTimestamp({-1, 7});
        EXPECT_EQ(first, hex("05 A2'ab' C410 0100000000000000 0200000000000000"));
        EXPECT_EQ(packer.finish(), hex("05 A2'ab' C410 0100000000000000 0200000000000000 FF07"));

        Unpacker unpacker(packer.finish());
        EXPECT_EQ(unpacker.readValue(), Value("ab"));
        EXPECT_EQ(unpacker.readUuid(), UUID(1, 2));
        EXPECT_EQ(unpacker.readTimestamp(), Timestamp(-1, 7));
        for (const auto& claim : claims) {
            EXPECT_THROW(Unpacker(claim).readData(), UnsupportedOperationException);
        }
        // Claims 2147483647 bytes where one follows, so the length must be checked against the
        // rest before a buffer is made.
        EXPECT_THROW(ByteUnpacker(hex("7FFFFFFF 00")).readData(), UnsupportedOperationException);
    }
    EXPECT_LT(largest, 1024U);
}

TEST(FrameCodec, IsBigEndianAndFixedWidth) {
    const auto bytes = hex("FF FFFE 00000007 00000002'ab' 03 0000000000000001 FFFFFFFF");
    const ACE entry(Permission::READ_WRITE, {1, -1});
    EXPECT_EQ(BytePacker()
                  .writeByte(-1)
                  .writeShort(-2)
                  .writeInt(7)
                  .writeData(hex("'ab'"))
                  .writeAce(entry)
                  .finish(),
              bytes);

    ByteUnpacker unpacker(bytes);
    EXPECT_EQ(unpacker.readByte(), -1);
    EXPECT_EQ(unpacker.readShort(), -2);
    EXPECT_EQ(unpacker.readInt(), 7);
    EXPECT_EQ(unpacker.readData(), hex("'ab'"));
    EXPECT_EQ(unpacker.readAce(), entry);
    // In turn: a length field of three bytes instead of four, a length that reads as -1, and two
    // bytes claimed where one is left.
    for (const char* bad : {"000000", "FFFFFFFF 00", "00000002 00"}) {
        EXPECT_THROW(ByteUnpacker(hex(bad)).readData(), UnsupportedOperationException) << bad;
    }
}

}  // namespace
}  // namespace mirelto
