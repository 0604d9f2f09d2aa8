#include <stdexcept>
#include <string_view>

#include "mirelto/json.h"
#include "mirelto/json_value.h"

namespace mirelto {
namespace {

[[noreturn]] void throwParseError(std::string_view reason) {
    throw std::invalid_argument("parse error - " + std::string(reason));
}

/// Copying and printing recurse, so depth is limited before there is a tree.
void checkDepth(const std::string& text) {
    long depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            inString = !inString;
        } else if (inString) {
            if (c == '\\') ++i;
        } else if (c == '[' || c == '{') {
            if (++depth > JsonParser::MAX_DEPTH) throwParseError("nested too deeply");
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
}

void requireClass(const JsonValue& value, std::string_view expected) {
    const char* actual = value.isPrimitive() ? JsonElement::JSON_PRIMITIVE
                         : value.isArray()   ? JsonElement::JSON_ARRAY
                                             : JsonElement::JSON_OBJECT;
    if (actual != expected) throw JsonParseWrongTypeException(std::string(expected), actual);
}

std::shared_ptr<JsonElement> asElement(JsonValue value) {
    if (value.isPrimitive()) return std::make_shared<JsonPrimitive>(std::move(value));
    if (value.isArray()) return std::make_shared<JsonArray>(JsonParser::asArray(std::move(value)));
    return std::make_shared<JsonObject>(JsonParser::asObject(std::move(value)));
}

}  // namespace

JsonParseWrongTypeException::JsonParseWrongTypeException(const std::string& expected,
                                                         const std::string& actual)
    : JsonException("Json parse failed. Exptected " + expected + " but was " + actual) {}

JsonValue JsonValue::parse(const std::string& text) {
    checkDepth(text);
    // The JSON library takes a zero byte for the end, and would accept whatever follows it.
    if (text.find('\0') != std::string::npos) throwParseError("unexpected zero byte");
    try {
        return JsonValue(nlohmann::json::parse(text));
    } catch (const nlohmann::json::exception& error) {
        const std::string_view message = error.what();
        throwParseError(message.substr(message.find("] ") + 2));  // Past "[json.exception...] ".
    }
}

std::shared_ptr<JsonElement> JsonParser::parseAsElement(const std::string& text) {
    return asElement(JsonValue::parse(text));
}

JsonPrimitive JsonParser::parsePrimitive(const std::string& text) {
    return asPrimitive(JsonValue::parse(text));
}

JsonArray JsonParser::parseArray(const std::string& text) {
    return asArray(JsonValue::parse(text));
}

JsonObject JsonParser::parseObject(const std::string& text) {
    return asObject(JsonValue::parse(text));
}

JsonPrimitive JsonParser::asPrimitive(JsonValue value) {
    requireClass(value, JsonElement::JSON_PRIMITIVE);
    return JsonPrimitive(std::move(value));
}

JsonArray JsonParser::asArray(JsonValue value) {
    requireClass(value, JsonElement::JSON_ARRAY);
    JsonArray array;
    for (auto& item : value.getValue()) {
        array.elements_.push_back(asElement(JsonValue(std::move(item))));
    }
    return array;
}

JsonObject JsonParser::asObject(JsonValue value) {
    requireClass(value, JsonElement::JSON_OBJECT);
    JsonObject object;
    for (auto& [name, member] : value.getValue().get_ref<nlohmann::json::object_t&>()) {
        object.members_.emplace(name, asElement(JsonValue(std::move(member))));
    }
    return object;
}

}  // namespace mirelto
