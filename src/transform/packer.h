#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>

#include "core/access_control.h"
#include "core/clocks.h"
#include "core/uuid.h"
#include "mirelto/value.h"

namespace mirelto {

/// Writes a flat sequence of msgpack values: integers in their smallest form, byte strings in the
/// old raw forms, and only a `UUID` as a binary.
class Packer {
public:
    Packer() { bytes_.reserve(64); }

    Packer& writeBool(bool value);
    Packer& writeByte(std::int8_t value) { return writeLong(value); }
    Packer& writeShort(std::int16_t value) { return writeLong(value); }
    Packer& writeInt(std::int32_t value) { return writeLong(value); }
    Packer& writeLong(std::int64_t value);
    Packer& writeCount(std::size_t count) { return writeInt(static_cast<std::int32_t>(count)); }
    Packer& writeFloat(float value);
    Packer& writeDouble(double value);
    Packer& writeString(std::string_view value);
    Packer& writeData(const ByteArray& value) { return writeString({value.data(), value.size()}); }
    Packer& writeUuid(const UUID& value);
    Packer& writeTimestamp(const Timestamp& value);
    Packer& writeAce(const ACE& value);
    Packer& writeValue(const Value& value);

    /// A copy of all that was written; writing may go on.
    ByteArray finish() const { return bytes_; }
    /// The same without the copy, leaving the packer empty.
    ByteArray take() { return std::move(bytes_); }

private:
    ByteArray bytes_;
};

}  // namespace mirelto
