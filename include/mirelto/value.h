#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "mirelto/exceptions.h"
#include "mirelto/json.h"

namespace mirelto {

class Packer;
class Unpacker;
class Value;
class ValueInternal;

using ByteArray = std::vector<char>;

/// A point in time, in milliseconds since the Unix epoch.
class MIRELTO_API Time {
public:
    /// Now.
    Time();
    explicit Time(std::int64_t milliseconds) : milliseconds_(milliseconds) {}

    std::int64_t getTime() const { return milliseconds_; }
    bool operator<(const Time& other) const { return milliseconds_ < other.milliseconds_; }
    bool operator==(const Time& other) const { return milliseconds_ == other.milliseconds_; }

private:
    std::int64_t milliseconds_;
};

namespace detail {

inline constexpr const char* TYPE_NAMES[] = {"void",       "bool",        "int",       "int64_t",
                                             "double",     "std::string", "ByteArray", "Time",
                                             "JsonObject", "Value"};

template <std::int8_t Tag>
struct TypeTag {
    static constexpr std::int8_t value = Tag;
    static constexpr const char* name = TYPE_NAMES[Tag];
};

}  // namespace detail

/// The tag (`value`) and the `name` of each payload type. `Type<Value>` stands for any of them.
template <typename T>
struct Type;
// clang-format off
template <> struct Type<void> : detail::TypeTag<0> {};
template <> struct Type<bool> : detail::TypeTag<1> {};
template <> struct Type<int> : detail::TypeTag<2> {};
template <> struct Type<std::int64_t> : detail::TypeTag<3> {};
template <> struct Type<double> : detail::TypeTag<4> {};
template <> struct Type<std::string> : detail::TypeTag<5> {};
template <> struct Type<ByteArray> : detail::TypeTag<6> {};
template <> struct Type<Time> : detail::TypeTag<7> {};
template <> struct Type<JsonObject> : detail::TypeTag<8> {};
template <> struct Type<Value> : detail::TypeTag<9> {};
// clang-format on

MIRELTO_API const char* getTypeAsString(std::int8_t tag);

class MIRELTO_API ValueTypeMistmatchException : public MireltoException {
public:
    ValueTypeMistmatchException(std::int8_t expected, std::int8_t actual,
                                const std::string& extra = "");
};

/// What the datatypes hold: nothing (void), or one payload of the types above. Copies are deep.
///
/// Values are ordered by tag and then by payload, so the `int` 5 and the `int64_t` 5 differ.
/// NaN equals itself and follows every other double.
class MIRELTO_API Value {
public:
    struct Comparator {
        bool operator()(const Value& left, const Value& right) const { return left < right; }
    };

    Value() noexcept;
    Value(bool value);
    Value(int value);
    Value(std::int64_t value);
    Value(double value);
    Value(const char* value);
    Value(std::string value);
    Value(ByteArray value);
    Value(Time value);
    Value(JsonObject value);

    Value(const Value& other);
    /// Leaves `other` void.
    Value(Value&& other) noexcept;
    Value& operator=(const Value& other);
    /// Exchanges the payloads.
    Value& operator=(Value&& other) noexcept;
    ~Value();

    std::int8_t getType() const;
    bool isNull() const { return holder_ == nullptr; }
    bool isBool() const { return getType() == Type<bool>::value; }
    bool isInt64() const { return getType() == Type<std::int64_t>::value; }
    bool isDouble() const { return getType() == Type<double>::value; }
    bool isString() const { return getType() == Type<std::string>::value; }
    bool isByteArray() const { return getType() == Type<ByteArray>::value; }
    bool isTime() const { return getType() == Type<Time>::value; }
    bool isJsonObject() const { return getType() == Type<JsonObject>::value; }

    /// The payload. Any type but exactly its own throws `ValueTypeMistmatchException`.
    operator bool&() { return get<bool>(); }
    operator int&() { return get<int>(); }
    operator std::int64_t&() { return get<std::int64_t>(); }
    operator double&() { return get<double>(); }
    operator std::string&() { return get<std::string>(); }
    operator ByteArray&() { return get<ByteArray>(); }
    operator Time&() { return get<Time>(); }
    operator JsonObject&() { return get<JsonObject>(); }
    operator const bool&() const { return get<bool>(); }
    operator const int&() const { return get<int>(); }
    operator const std::int64_t&() const { return get<std::int64_t>(); }
    operator const double&() const { return get<double>(); }
    operator const std::string&() const { return get<std::string>(); }
    operator const ByteArray&() const { return get<ByteArray>(); }
    operator const Time&() const { return get<Time>(); }
    operator const JsonObject&() const { return get<JsonObject>(); }

    /// The bytes that the payload counts against the size limit of a datatype.
    std::size_t size() const;
    std::string toString() const;

    bool operator==(const Value& other) const { return compare(other) == 0; }
    bool operator!=(const Value& other) const { return compare(other) != 0; }
    bool operator<(const Value& other) const { return compare(other) < 0; }
    bool operator<=(const Value& other) const { return compare(other) <= 0; }
    bool operator>(const Value& other) const { return compare(other) > 0; }
    bool operator>=(const Value& other) const { return compare(other) >= 0; }

    MIRELTO_LOCAL void encode(Packer& packer) const;
    MIRELTO_LOCAL static Value decode(Unpacker& unpacker);
    /// Whether `decode` gives back what `encode` wrote. Some JSON documents do not survive that.
    MIRELTO_LOCAL bool isPortable() const;

private:
    template <typename T>
    T& get() const {
        return *static_cast<T*>(payload(Type<T>::value));
    }
    void* payload(std::int8_t expectedTag) const;
    int compare(const Value& other) const;

    std::unique_ptr<ValueInternal> holder_;  // Null for void.
};

MIRELTO_API std::ostream& operator<<(std::ostream& stream, const Value& value);

}  // namespace mirelto

namespace std {

inline string to_string(const mirelto::Time& time) { return mirelto::Value(time).toString(); }
inline string to_string(const mirelto::ByteArray& bytes) {
    return mirelto::Value(bytes).toString();
}

}  // namespace std
