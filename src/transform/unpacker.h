#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "core/access_control.h"
#include "core/clocks.h"
#include "core/uuid.h"
#include "transform/byte_reader.h"

namespace mirelto {

/// Reads what `Packer` writes, and the other msgpack forms of the same kinds. A value that is cut
/// short or of another kind throws `UnsupportedOperationException`. Integers are truncated to
/// the width asked for.
class Unpacker {
public:
    explicit Unpacker(ByteArray input) : reader_(std::move(input)) {}
    /// Reads the bytes in place; they must outlive the unpacker.
    explicit Unpacker(std::string_view input) : reader_(input) {}

    bool hasMore() const { return reader_.hasMore(); }

    bool readBool();
    std::int8_t readByte() { return static_cast<std::int8_t>(readLong()); }
    std::int16_t readShort() { return static_cast<std::int16_t>(readLong()); }
    std::int32_t readInt() { return static_cast<std::int32_t>(readLong()); }
    std::int64_t readLong();
    float readFloat() { return static_cast<float>(readDouble()); }
    double readDouble();
    std::string readString() { return std::string(readBytes()); }
    ByteArray readData();
    /// `readData` without the copy, valid while the input is.
    std::string_view readDataView() { return readBytes(); }
    UUID readUuid();
    Timestamp readTimestamp() { return {readLong(), readInt()}; }
    ACE readAce() { return ACE{static_cast<Permission>(readByte()), readTimestamp()}; }
    Value readValue() { return Value::decode(*this); }

private:
    std::string_view readBytes();

    ByteReader reader_;
};

}  // namespace mirelto
