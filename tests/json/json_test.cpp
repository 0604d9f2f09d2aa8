/*
 * Checks the JSON values and their parser through what a host sees: printed text, sizes, equality,
 * converted numbers and the exact texts of exceptions. Documents are built by inserting values or
 * by parsing, then changed, copied or moved to show who owns what. The parser's nesting limit is
 * checked on both sides.
 */
#include "mirelto/json.h"

#include <gmock/gmock.h>

namespace mirelto {
namespace {

using testing::StartsWith;
using testing::StrEq;
using testing::ThrowsMessage;

TEST(Json, ADocumentOwnsCopiesAndPrintsCompactlyInNameOrder) {
    JsonArray items(std::vector<int>{1});
    items.insert("x");
    items.insert(true);
    JsonObject object;
    object.insert("b", 0);
    object.insert("b", items);
    object.insert("a", 1.5);
    object.insert("c", true);
    object.insert("d", "text");
    const JsonObject copy = object;

    // Both changes come after the copy was made and must not reach it. The second one sets the
    // object's first member in name order, "a", which the copy still prints as 1.5.
    items[0]->asPrimitive().set("changed");
    object.begin()->second->asPrimitive().set(false);
    EXPECT_EQ(copy.toJsonString(), R"({"a":1.5,"b":[1,"x",true],"c":true,"d":"text"})");
    // A number counts 8, a boolean 1 and a text its length, 23 in all. Once parsed, each of the
    // same six values counts 16 instead.
    EXPECT_EQ(copy.calculateSize(), 8U + 8 + 1 + 1 + 1 + 4);
    EXPECT_EQ(JsonParser::parseObject(copy.toJsonString()).calculateSize(), 6U * 16);
    EXPECT_EQ(items.toJsonString(), R"(["changed","x",true])");
}

TEST(Json, EqualityIsByValue) {
    // The shorter array stands on the left, so comparing just its own elements would wrongly find
    // the two equal.
    const std::tuple<const char*, const char*, bool> cases[] = {
        {"[1]", "[1.0]", true},
        {R"({"a":1,"b":2})", R"({"b":2,"a":1})", true},
        {"[1,2]", "[1,2,3]", false},
        {R"({"a":1})", R"({"a":2})", false},
        {"[]", "{}", false}};
    for (const auto& [left, right, equal] : cases) {
        EXPECT_EQ(JsonParser::parseAsElement(left)->equals(*JsonParser::parseAsElement(right)),
                  equal)
            << left;
    }
}

TEST(Json, GettersConvertNumbersAndNameEveryOtherMismatch) {
    const auto object = JsonParser::parseObject(R"({"n":-2.9,"huge":1e300,"list":[],"t":true})");
    // Conversion cuts towards zero, so -2.9 becomes -2, and a number beyond the range stops at its
    // end. The pointer getters do not convert: `getIntPtr` gives null for a number held as a
    // double.
    EXPECT_EQ(object.getInt("n"), -2);
    EXPECT_EQ(object.getInt("huge"), INT64_MAX);
    EXPECT_EQ(*object.getDoublePtr("n"), -2.9);
    EXPECT_FALSE(object.getIntPtr("n") || object.getPrimitivePtr("list") ||
                 object.getArrayPtr("none"));

    EXPECT_THAT([&] { object.getInt("t"); },
                ThrowsMessage<std::domain_error>(StrEq("type must be number, but is boolean")));
    // StrEq compares whole messages letter by letter, so a change to a text in the library has to
    // be made here too.
    EXPECT_THAT([&] { object.getString("list"); },
                ThrowsMessage<TypeNotMatchedException>(StrEq("Tyep is not matched")));
    EXPECT_THAT(
        [&] { object.getArray("n"); },
        ThrowsMessage<JSONCastException>(StrEq("Unable to cast from JsonPrimitive to JsonArray")));
    EXPECT_THAT(
        [&] { object.getObject("x"); },
        ThrowsMessage<ElementNotFoundException>(StrEq("Element 'x' does not exist in JsonObject")));
    EXPECT_THAT([] { JsonParser::parseObject("[]"); },
                ThrowsMessage<JsonParseWrongTypeException>(
                    StrEq("Json parse failed. Exptected JsonObject but was JsonArray")));
}

TEST(Json, MalformedOrTooDeepTextIsAParseError) {
    const auto nested = [](std::size_t depth) {
        return std::string(depth, '[') + std::string(depth, ']');
    };
    // The explicit length of 4 keeps the zero byte and the x behind it; without it the text would
    // end as a valid "{}". The last entry is deep enough to strain the stack if depth were not
    // limited while parsing.
    const std::string refused[] = {"",          "{",
                                   "[1,]",      "1e999",
                                   "\"\xFF\"",  std::string("{}\0x", 4),
                                   nested(513), nested(100'000)};
    for (const auto& text : refused) {
        EXPECT_THAT([&] { JsonParser::parseAsElement(text); },
                    ThrowsMessage<std::invalid_argument>(StartsWith("parse error - ")));
    }
    EXPECT_EQ(JsonParser::parseArray(nested(512)).toJsonString(), nested(512));
    // Brackets inside a string are not nesting, even 600 of them. The escaped quote in front must
    // not be taken for the string's end.
    EXPECT_TRUE(JsonParser::parsePrimitive("\"\\\"" + nested(600) + "\"").isString());
}

TEST(Json, AMovedFromElementStaysUsable) {
    JsonPrimitive primitive("text");
    const JsonPrimitive taken = std::move(primitive);
    EXPECT_EQ(primitive.toJsonString(), "null");
    primitive.set(1);
    EXPECT_EQ(primitive.getInt(), 1);
}

}  // namespace
}  // namespace mirelto
