/*
 * Checks a value that holds one of several types: its packed form, its size and text, its order
 * among other values, and how it is converted, copied and moved. The packed form is a type number
 * followed by a MessagePack item, and reading it back must give an equal value or one of a few
 * stated exceptions.
 */
#include "mirelto/value.h"

#include <clocale>
#include <cmath>

#include <gmock/gmock.h>

#include "support/bytes.h"
#include "support/sandbox.h"
#include "transform/packer.h"
#include "transform/unpacker.h"

namespace mirelto {
namespace {

using test::hex;
using testing::StrEq;
using testing::ThrowsMessage;

TEST(Value, EachTypeHasItsBytesSizeAndText) {
    const struct {
        Value value;
        const char* bytes;
        // This is the size of the payload in memory rather than its packed length: -1 packs into a
        // single byte but counts 4.
        std::size_t size;
        const char* text;
    } cases[] = {
        {{}, "00", 0, "(void)"},
        {true, "01 C3", 1, "1"},
        {-1, "02 FF", 4, "-1"},
        {300L, "03 CD012C", 8, "300"},
        {1.0, "04 CB3FF0000000000000", 8, "1.000000"},
        {-0.0, "04 CB8000000000000000", 8, "-0.000000"},
        {"ab", "05 A2 'ab'", 2, "ab"},
        {hex("00 FF"), "06 A2 00FF", 2, "size(2) [ 00 ff ]"},
        {ByteArray(), "06 A0", 0, "size(0) [ ]"},
        {Time(1000), "07 CD03E8", 8, "Time(1000)"},
        {JsonParser::parseObject(R"({"a": 1})"), R"(08 A7 '{"a":1}')", 16, R"({"a":1})"},
    };
    for (const auto& [value, bytes, size, text] : cases) {
        SCOPED_TRACE(bytes);
        EXPECT_EQ(Packer().writeValue(value).take(), hex(bytes));
        EXPECT_EQ(Unpacker(hex(bytes)).readValue(), value);
        EXPECT_EQ(value.size(), size);
        EXPECT_EQ(value.toString(), text);
    }
    EXPECT_THAT(std::to_string(ByteArray(16, 1)), testing::EndsWith("01 01 ... ]"));
}

TEST(Value, TheOrderIsTotalAcrossAndWithinTypes) {
    // The type comes first, so 5 as an int is below 1L. NaN sorts after infinity and equals
    // itself. Strings compare their bytes unsigned, putting "\x80" last, but byte arrays compare
    // them signed, so 80 is below 00.
    const Value ascending[] = {{},
                               false,
                               true,
                               -1,
                               5,
                               1L,
                               -HUGE_VAL,
                               0.5,
                               HUGE_VAL,
                               std::nan(""),
                               "a",
                               "ab",
                               "\x80",
                               hex("80"),
                               hex("00"),
                               hex("00 00"),
                               Time(-1),
                               Time(1),
                               JsonParser::parseObject(R"({"a":1})"),
                               JsonObject()};
    for (const auto& left : ascending) {
        for (const auto& right : ascending) {
            // The array is in ascending order, so comparing the addresses of two elements gives
            // the expected answer.
            EXPECT_EQ(left < right, &left < &right) << left << " and " << right;
            EXPECT_EQ(left == right, &left == &right) << left << " and " << right;
        }
    }
}

TEST(Value, IsReadOnlyAsItsOwnType) {
    Value value = 5;
    // The conversion gives a reference to the payload, so the assignment changes the value itself.
    int& payload = value;
    payload = 6;
    EXPECT_EQ(value, Value(6));
    // Even a widening from int to int64_t is refused; the stored type has to match exactly.
    EXPECT_THAT([&] { return static_cast<std::int64_t>(value); },
                ThrowsMessage<ValueTypeMistmatchException>(
                    StrEq("Type mismatch : expected 'int64_t' but was 'int' ")));
}

TEST(Value, UndecodableInputThrowsOnlyTheStatedExceptions) {
    EXPECT_THAT([] { Unpacker(hex("09")).readValue(); },
                ThrowsMessage<UnsupportedOperationException>(
                    StrEq("Unable to deserialize value. Type number is 9")));
    // Among these are a missing payload, a payload of another type and a string that announces
    // three bytes but has two. An integer is not accepted for a double either.
    for (const char* bytes : {"", "FF", "02", "02 C3", "03 A0", "04 01", "05 A3'ab'", "06 C0",
                              "07 CB3FF0000000000000", "08 92"}) {
        EXPECT_THROW(Unpacker(hex(bytes)).readValue(), UnsupportedOperationException) << bytes;
    }
    // Valid JSON, but an array where an object is needed; the next input is not JSON at all. The
    // two throw different exceptions.
    EXPECT_THROW(Unpacker(hex("08 A2'[]'")).readValue(), JsonParseWrongTypeException);
    EXPECT_THROW(Unpacker(hex("08 A1'{'")).readValue(), std::invalid_argument);
}

TEST(Value, CopiesAreDeepAndAMovedFromValueIsUsable) {
    Value source = "text";
    Value copy = source;
    // Changes the copy through a reference; the source must still be "text" when it is moved.
    static_cast<std::string&>(copy) += "!";
    Value moved = std::move(source);
    EXPECT_TRUE(source.isNull());
    // Move assignment swaps: moved held "text" and copy "text!", and each ends up with the
    // other's. Move construction above left its source null instead.
    moved = std::move(copy);
    EXPECT_EQ(moved, Value("text!"));
    EXPECT_EQ(copy, Value("text"));
}

TEST(Value, TextsIgnoreTheProcessLocale) {
    const test::Sandbox sandbox;
    const std::string directory = sandbox.directory();
    // Builds a German locale in the sandbox, so the test does not depend on those installed.
    // LOCPATH tells glibc where to look for it.
    ASSERT_EQ(std::system(("localedef -i de_DE -f ISO-8859-1 " + directory + "/de_DE").c_str()), 0);
    setenv("LOCPATH", directory.c_str(), 1);
    ASSERT_TRUE(std::setlocale(LC_NUMERIC, "de_DE"));
    // Proves that the decimal comma is in force; otherwise the next two checks would pass without
    // showing anything.
    EXPECT_EQ(std::to_string(1.5), "1,500000");
    EXPECT_EQ(Value(1.5).toString(), "1.500000");
    EXPECT_EQ(JsonParser::parseArray("[1.5]").toJsonString(), "[1.5]");
    // The locale belongs to the whole process, so it is put back for the tests that follow.
    std::setlocale(LC_NUMERIC, "C");
}

}  // namespace
}  // namespace mirelto
