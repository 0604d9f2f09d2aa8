/*
 * Stores, compares, prints and serializes a value that can be one of several types. A `Value` owns
 * a `ValueInternal`, or none when it is void; behind that interface `ValueImpl` keeps the payload
 * and hands the work to the `write`, `order`, `sizeOf` and `textOf` overloads that its type
 * selects. Encoding puts a type tag before the payload, and decoding uses that tag to choose the
 * read. Comparison and payload access check the tags first, because the casts after them are
 * unchecked.
 */
#include "mirelto/value.h"

#include <algorithm>
#include <cmath>
#include <ostream>
#include <type_traits>

#include <fmt/format.h>

#include "json/portability.h"
#include "transform/packer.h"
#include "transform/unpacker.h"
#include "util/clock.h"

namespace mirelto {

/// The holder of a payload, of whichever type.
class ValueInternal {
public:
    explicit ValueInternal(std::int8_t tag) : type(tag) {}
    virtual ~ValueInternal() = default;

    virtual std::unique_ptr<ValueInternal> clone() const = 0;
    virtual void* doGet() = 0;
    virtual void doEncode(Packer& packer) const = 0;
    /// `other` has the same tag.
    virtual int doCompare(const ValueInternal& other) const = 0;
    virtual std::size_t size() const = 0;
    virtual std::string toString() const = 0;

    // `ValueImpl` sets this from its `T`, and it stays fixed for the life of the holder.
    const std::int8_t type;
};

namespace {

void write(Packer& packer, bool payload) { packer.writeBool(payload); }
void write(Packer& packer, int payload) { packer.writeInt(payload); }
void write(Packer& packer, std::int64_t payload) { packer.writeLong(payload); }
void write(Packer& packer, double payload) { packer.writeDouble(payload); }
void write(Packer& packer, const std::string& payload) { packer.writeString(payload); }
void write(Packer& packer, const ByteArray& payload) { packer.writeData(payload); }
void write(Packer& packer, Time payload) { packer.writeLong(payload.getTime()); }
// An object travels as its JSON text, which `Value::decode` parses again.
void write(Packer& packer, const JsonObject& payload) {
    packer.writeString(payload.toJsonString());
}

template <typename T>
int order(const T& left, const T& right) {
    return left < right ? -1 : right < left ? 1 : 0;
}

int order(double left, double right) {
    // Plain comparison would find a NaN neither less nor greater than any number, and so equal to
    // it. Here two NaNs are equal, and a NaN comes after each number.
    if (std::isnan(left) || std::isnan(right)) return order(std::isnan(left), std::isnan(right));
    // The explicit argument picks the template; a plain call would come back to this overload
    // without end.
    return order<double>(left, right);
}

// Callers may rely on the sign alone, since `compare` need not return just -1, 0 or 1.
int order(const std::string& left, const std::string& right) { return left.compare(right); }

// Peers order these bytes as signed, whatever char is on this machine.
int order(const ByteArray& left, const ByteArray& right) {
    const auto [l, r] = std::mismatch(left.begin(), left.end(), right.begin(), right.end());
    // When one array begins the other, the shorter comes first. Otherwise the first differing byte
    // decides: 0x80 counts as -128 and comes before 0x01.
    if (l == left.end() || r == right.end()) return order(left.size(), right.size());
    return order<signed char>(*l, *r);
}

// Two objects are equal here exactly when their JSON texts are.
int order(const JsonObject& left, const JsonObject& right) {
    return order(left.toJsonString(), right.toJsonString());
}

// Serves the types of fixed size; the overloads below take precedence for payloads of varying
// length.
template <typename T>
std::size_t sizeOf(const T&) {
    return sizeof(T);
}

std::size_t sizeOf(const std::string& payload) { return payload.size(); }
std::size_t sizeOf(const ByteArray& payload) { return payload.size(); }
std::size_t sizeOf(const JsonObject& payload) { return payload.calculateSize(); }

// A bool prints as 1 or 0.
template <typename Integer>
std::string textOf(Integer payload) {
    return std::to_string(payload);
}

// std::to_string would take its decimal point from the locale.
std::string textOf(double payload) { return fmt::format("{:f}", payload); }
std::string textOf(const std::string& payload) { return payload; }
std::string textOf(Time payload) { return fmt::format("Time({})", payload.getTime()); }
std::string textOf(const JsonObject& payload) { return payload.toJsonString(); }

std::string textOf(const ByteArray& payload) {
    constexpr std::size_t SHOWN = 16;
    auto text = fmt::format("size({}) [ ", payload.size());
    // The two bytes 01 and ff print as `size(2) [ 01 ff ]`.
    for (std::size_t i = 0; i < std::min(payload.size(), SHOWN); ++i) {
        text += fmt::format("{:02x} ", static_cast<unsigned char>(payload[i]));
    }
    return text + (payload.size() >= SHOWN ? "... ]" : "]");
}

template <typename T>
class ValueImpl final : public ValueInternal {
public:
    explicit ValueImpl(T payload) : ValueInternal(Type<T>::value), payload_(std::move(payload)) {}

    std::unique_ptr<ValueInternal> clone() const override {
        return std::make_unique<ValueImpl>(payload_);
    }
    void* doGet() override { return &payload_; }
    void doEncode(Packer& packer) const override { write(packer, payload_); }
    int doCompare(const ValueInternal& other) const override {
        // The cast is valid because `Value::compare` has already found the tags equal.
        return order(payload_, static_cast<const ValueImpl&>(other).payload_);
    }
    std::size_t size() const override { return sizeOf(payload_); }
    std::string toString() const override { return textOf(payload_); }

private:
    T payload_;
};

template <typename T>
std::unique_ptr<ValueInternal> hold(T payload) {
    return std::make_unique<ValueImpl<T>>(std::move(payload));
}

}  // namespace

Time::Time() : milliseconds_(util::currentTimeInMillis()) {}

const char* getTypeAsString(std::int8_t tag) {
    // A tag outside the table must not index it.
    return tag >= 0 && tag <= Type<Value>::value ? detail::TYPE_NAMES[tag] : "Unknown value";
}

ValueTypeMistmatchException::ValueTypeMistmatchException(std::int8_t expected, std::int8_t actual,
                                                         const std::string& extra)
    : MireltoException(fmt::format("Type mismatch : expected '{}' but was '{}' {}",
                                   getTypeAsString(expected), getTypeAsString(actual), extra)) {}

Value::Value() noexcept = default;
Value::Value(bool value) : holder_(hold(value)) {}
Value::Value(int value) : holder_(hold(value)) {}
Value::Value(std::int64_t value) : holder_(hold(value)) {}
Value::Value(double value) : holder_(hold(value)) {}
// Without this overload a string literal would become a bool, a conversion that C++ prefers to
// building a `std::string`.
Value::Value(const char* value) : holder_(hold(std::string(value))) {}
Value::Value(std::string value) : holder_(hold(std::move(value))) {}
Value::Value(ByteArray value) : holder_(hold(std::move(value))) {}
Value::Value(Time value) : holder_(hold(value)) {}
Value::Value(JsonObject value) : holder_(hold(std::move(value))) {}

// Clones the payload, so the two values share nothing; a void value stays void.
Value::Value(const Value& other) : holder_(other.holder_ ? other.holder_->clone() : nullptr) {}
Value::Value(Value&& other) noexcept = default;
// Defaulted here because destroying the holder needs the complete `ValueInternal`.
Value::~Value() = default;

// Copies first and then swaps, so a copy that throws leaves this value unchanged.
Value& Value::operator=(const Value& other) { return *this = Value(other); }

// The source is left holding the old payload, not void, and frees it when it is itself destroyed
// or overwritten.
Value& Value::operator=(Value&& other) noexcept {
    holder_.swap(other.holder_);
    return *this;
}

std::int8_t Value::getType() const { return holder_ ? holder_->type : Type<void>::value; }
std::size_t Value::size() const { return holder_ ? holder_->size() : 0; }
std::string Value::toString() const { return holder_ ? holder_->toString() : "(void)"; }

void Value::encode(Packer& packer) const {
    // A void value is written as its tag alone.
    packer.writeByte(getType());
    if (holder_) holder_->doEncode(packer);
}

Value Value::decode(Unpacker& unpacker) {
    switch (const int tag = unpacker.readByte()) {
        case Type<void>::value: return {};
        case Type<bool>::value: return unpacker.readBool();
        case Type<int>::value: return unpacker.readInt();
        case Type<std::int64_t>::value: return unpacker.readLong();
        case Type<double>::value: return unpacker.readDouble();
        case Type<std::string>::value: return unpacker.readString();
        case Type<ByteArray>::value: return unpacker.readData();
        // Wrapped explicitly, since the bare long would become an integer value.
        case Type<Time>::value: return Time(unpacker.readLong());
        case Type<JsonObject>::value: return JsonParser::parseObject(unpacker.readString());
        default:
            // The length of an unknown payload cannot be told, so nothing after it could be read
            // either.
            throw UnsupportedOperationException(
                fmt::format("Unable to deserialize value. Type number is {}", tag));
    }
}

// Types other than JSON objects pass at once, and `get` runs after the type is known to match.
bool Value::isPortable() const { return !isJsonObject() || survivesAsText(get<JsonObject>()); }

void* Value::payload(std::int8_t expectedTag) const {
    // The returned pointer has lost its type, so the tag has to match before anyone casts it back.
    if (getType() != expectedTag) throw ValueTypeMistmatchException(expectedTag, getType());
    return holder_->doGet();
}

int Value::compare(const Value& other) const {
    // Different types order by tag, so the int 1 and the double 1.0 are not equal.
    if (getType() != other.getType()) return getType() - other.getType();
    // Two void values have no payload to compare and are equal.
    return holder_ ? holder_->doCompare(*other.holder_) : 0;
}

std::ostream& operator<<(std::ostream& stream, const Value& value) {
    return stream << value.toString();
}

}  // namespace mirelto
