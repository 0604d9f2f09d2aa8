#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "mirelto/exceptions.h"

namespace mirelto {

class JsonArray;
class JsonObject;
class JsonPrimitive;
class JsonValue;  // In <mirelto/json_value.h>, which needs the JSON library's headers.

class MIRELTO_API JsonException : public MireltoException {
public:
    using MireltoException::MireltoException;
};

class MIRELTO_API JSONCastException : public JsonException {
public:
    JSONCastException(const std::string& from, const std::string& to);
};

class MIRELTO_API TypeNotMatchedException : public JsonException {
public:
    TypeNotMatchedException();
};

class MIRELTO_API ElementNotFoundException : public JsonException {
public:
    explicit ElementNotFoundException(const std::string& name);
};

class MIRELTO_API JsonParseWrongTypeException : public JsonException {
public:
    JsonParseWrongTypeException(const std::string& expected, const std::string& actual);
};

/// A node of a JSON document. Elements own their children: inserting and copying are deep.
/// A document is for one thread at a time.
class MIRELTO_API JsonElement {
public:
    static constexpr const char* JSON_PRIMITIVE = "JsonPrimitive";
    static constexpr const char* JSON_ARRAY = "JsonArray";
    static constexpr const char* JSON_OBJECT = "JsonObject";

    virtual ~JsonElement() = default;

    /// 0 for a primitive, 1 for an array, 2 for an object.
    virtual std::int8_t getType() const = 0;
    const char* getName() const;
    bool isPrimitive() const { return getType() == 0; }
    bool isArray() const { return getType() == 1; }
    bool isObject() const { return getType() == 2; }

    /// These throw `JSONCastException` for an element of another class.
    JsonPrimitive& asPrimitive();
    const JsonPrimitive& asPrimitive() const;
    JsonArray& asArray();
    const JsonArray& asArray() const;
    JsonObject& asObject();
    const JsonObject& asObject() const;

    /// These give null for an element of another class.
    JsonPrimitive* asPrimitivePtr();
    const JsonPrimitive* asPrimitivePtr() const;
    JsonArray* asArrayPtr();
    const JsonArray* asArrayPtr() const;
    JsonObject* asObjectPtr();
    const JsonObject* asObjectPtr() const;

    std::shared_ptr<JsonElement> clone() const { return doClone(); }
    /// Numbers are equal by value: 1 equals 1.0.
    bool equals(const JsonElement& other) const;
    /// Compact text, with the members of each object in the order of their names.
    std::string toJsonString() const;
    JsonValue toJsonValue() const;
    /// An estimate in bytes, which counts against the size limit of a datatype.
    std::size_t calculateSize() const { return doCalculateSize(); }

protected:
    JsonElement() = default;
    JsonElement(const JsonElement&) = default;
    JsonElement& operator=(const JsonElement&) = default;

private:
    virtual JsonValue doToJsonValue() const = 0;
    virtual std::shared_ptr<JsonElement> doClone() const = 0;
    virtual std::size_t doCalculateSize() const = 0;
};

/// A null, a boolean, a number or a string. One that was moved from is null.
class MIRELTO_API JsonPrimitive final : public JsonElement {
public:
    explicit JsonPrimitive(bool value);
    explicit JsonPrimitive(int value);
    explicit JsonPrimitive(std::int64_t value);
    explicit JsonPrimitive(double value);
    explicit JsonPrimitive(const char* value);
    explicit JsonPrimitive(const std::string& value);
    explicit JsonPrimitive(JsonValue&& value);
    JsonPrimitive(const JsonPrimitive& other);
    JsonPrimitive(JsonPrimitive&& other) noexcept;
    JsonPrimitive& operator=(JsonPrimitive other) noexcept;
    ~JsonPrimitive() override;

    void set(bool value) { *this = JsonPrimitive(value); }
    void set(int value) { *this = JsonPrimitive(value); }
    void set(std::int64_t value) { *this = JsonPrimitive(value); }
    void set(double value) { *this = JsonPrimitive(value); }
    void set(const char* value) { *this = JsonPrimitive(value); }
    void set(const std::string& value) { *this = JsonPrimitive(value); }

    std::int8_t getType() const override { return 0; }
    bool isBool() const;
    bool isInt() const;
    bool isDouble() const;
    bool isString() const;

    /// Numbers convert to each other; any other mismatch throws `std::domain_error`.
    bool getBool() const;
    std::int64_t getInt() const;
    double getDouble() const;
    std::string getString() const;

    /// A copy of the value, or null unless it is of exactly that kind.
    std::shared_ptr<bool> getBoolPtr() const;
    std::shared_ptr<std::int64_t> getIntPtr() const;
    std::shared_ptr<double> getDoublePtr() const;
    std::shared_ptr<std::string> getStringPtr() const;

private:
    struct MIRELTO_LOCAL Impl;

    MIRELTO_LOCAL const Impl& impl() const;
    JsonValue doToJsonValue() const override;
    std::shared_ptr<JsonElement> doClone() const override;
    std::size_t doCalculateSize() const override;

    std::unique_ptr<Impl> impl_;
};

class MIRELTO_API JsonArray final : public JsonElement {
public:
    using const_iterator = std::vector<std::shared_ptr<JsonElement>>::const_iterator;

    JsonArray() = default;
    explicit JsonArray(const std::vector<bool>& items);
    explicit JsonArray(const std::vector<int>& items);
    explicit JsonArray(const std::vector<std::int64_t>& items);
    explicit JsonArray(const std::vector<float>& items);
    explicit JsonArray(const std::vector<double>& items);
    JsonArray(const JsonArray& other);
    JsonArray(JsonArray&& other) noexcept = default;
    JsonArray& operator=(JsonArray other) noexcept;
    ~JsonArray() override = default;

    /// Appends.
    void insert(const JsonElement& element);
    void insert(bool value) { insert(JsonPrimitive(value)); }
    void insert(int value) { insert(JsonPrimitive(value)); }
    void insert(std::int64_t value) { insert(JsonPrimitive(value)); }
    void insert(double value) { insert(JsonPrimitive(value)); }
    void insert(const char* value) { insert(JsonPrimitive(value)); }
    void insert(const std::string& value) { insert(JsonPrimitive(value)); }

    std::int8_t getType() const override { return 1; }
    std::size_t size() const { return elements_.size(); }
    /// The element itself, not a copy. Throws `std::out_of_range` beyond the last.
    std::shared_ptr<JsonElement> operator[](std::size_t index) const { return elements_.at(index); }

    const_iterator begin() const { return elements_.begin(); }
    const_iterator end() const { return elements_.end(); }
    const_iterator cbegin() const { return begin(); }
    const_iterator cend() const { return end(); }

private:
    friend class JsonParser;

    JsonValue doToJsonValue() const override;
    std::shared_ptr<JsonElement> doClone() const override;
    std::size_t doCalculateSize() const override;

    std::vector<std::shared_ptr<JsonElement>> elements_;
};

class MIRELTO_API JsonObject final : public JsonElement {
public:
    using const_iterator = std::map<std::string, std::shared_ptr<JsonElement>>::const_iterator;

    JsonObject() = default;
    JsonObject(const JsonObject& other);
    JsonObject(JsonObject&& other) noexcept = default;
    JsonObject& operator=(JsonObject other) noexcept;
    ~JsonObject() override = default;

    /// Sets the member, replacing one of the same name.
    void insert(const std::string& name, const JsonElement& element);
    /// A bool stays a bool, and a C string a string, rather than becoming a number or `true`.
    void insert(const std::string& name, bool value) { insert(name, JsonPrimitive(value)); }
    void insert(const std::string& name, const char* value) { insert(name, JsonPrimitive(value)); }
    void insert(const std::string& name, int value) { insert(name, JsonPrimitive(value)); }
    void insert(const std::string& name, std::int64_t value) { insert(name, JsonPrimitive(value)); }
    void insert(const std::string& name, double value) { insert(name, JsonPrimitive(value)); }
    void insert(const std::string& name, const std::string& value) {
        insert(name, JsonPrimitive(value));
    }

    std::int8_t getType() const override { return 2; }
    std::size_t size() const { return members_.size(); }
    bool hasElement(const std::string& name) const { return members_.count(name) != 0; }

    /// Copies of a member. An absent one throws `ElementNotFoundException`; one of another class
    /// `JSONCastException` from `getArray` and `getObject`, else `TypeNotMatchedException`.
    std::shared_ptr<JsonElement> getJsonElement(const std::string& name) const;
    JsonPrimitive getPrimitive(const std::string& name) const;
    JsonArray getArray(const std::string& name) const;
    JsonObject getObject(const std::string& name) const;
    std::int64_t getInt(const std::string& name) const { return getPrimitive(name).getInt(); }
    double getDouble(const std::string& name) const { return getPrimitive(name).getDouble(); }
    std::string getString(const std::string& name) const { return getPrimitive(name).getString(); }

    /// Copies of a member, or null when it is absent or of another kind.
    std::shared_ptr<JsonPrimitive> getPrimitivePtr(const std::string& name) const;
    std::shared_ptr<JsonArray> getArrayPtr(const std::string& name) const;
    std::shared_ptr<JsonObject> getObjectPtr(const std::string& name) const;
    std::shared_ptr<std::int64_t> getIntPtr(const std::string& name) const;
    std::shared_ptr<double> getDoublePtr(const std::string& name) const;
    std::shared_ptr<std::string> getStringPtr(const std::string& name) const;

    const_iterator begin() const { return members_.begin(); }
    const_iterator end() const { return members_.end(); }
    const_iterator cbegin() const { return begin(); }
    const_iterator cend() const { return end(); }

private:
    friend class JsonParser;

    MIRELTO_LOCAL const JsonElement* find(const std::string& name) const;
    MIRELTO_LOCAL const JsonElement& require(const std::string& name) const;
    JsonValue doToJsonValue() const override;
    std::shared_ptr<JsonElement> doClone() const override;
    std::size_t doCalculateSize() const override;

    std::map<std::string, std::shared_ptr<JsonElement>> members_;
};

inline bool operator<(const JsonObject& left, const JsonObject& right) {
    return left.toJsonString() < right.toJsonString();
}

/// Malformed text, and text nested deeper than `MAX_DEPTH`, throws `std::invalid_argument`;
/// a document of another class than was asked for throws `JsonParseWrongTypeException`.
class MIRELTO_API JsonParser {
public:
    static constexpr int MAX_DEPTH = 512;

    static std::shared_ptr<JsonElement> parseAsElement(const std::string& text);
    static JsonPrimitive parsePrimitive(const std::string& text);
    static JsonArray parseArray(const std::string& text);
    static JsonObject parseObject(const std::string& text);

    static JsonPrimitive asPrimitive(JsonValue value);
    static JsonArray asArray(JsonValue value);
    static JsonObject asObject(JsonValue value);
};

}  // namespace mirelto

namespace std {

inline string to_string(const mirelto::JsonObject& object) { return object.toJsonString(); }

}  // namespace std
