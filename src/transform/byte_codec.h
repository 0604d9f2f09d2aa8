#pragma once

#include <cstdint>
#include <string_view>
#include <utility>

#include "core/access_control.h"
#include "core/clocks.h"
#include "transform/byte_reader.h"

namespace mirelto {

/// Writes fixed-width big-endian integers and length-prefixed byte runs: the header of a frame.
class BytePacker {
public:
    BytePacker& writeByte(std::int8_t value) { return write(value); }
    BytePacker& writeShort(std::int16_t value) { return write(value); }
    BytePacker& writeInt(std::int32_t value) { return write(value); }
    BytePacker& writeLong(std::int64_t value) { return write(value); }

    BytePacker& writeData(const ByteArray& value) {
        writeInt(static_cast<std::int32_t>(value.size()));
        bytes_.insert(bytes_.end(), value.begin(), value.end());
        return *this;
    }

    BytePacker& writeTimestamp(const Timestamp& value) {
        return writeLong(value.getEpochLamport()).writeInt(value.getClientNum());
    }

    BytePacker& writeAce(const ACE& value) {
        return writeByte(static_cast<std::int8_t>(value.getPermission()))
            .writeTimestamp(value.getTimestamp());
    }

    ByteArray finish() const { return bytes_; }

private:
    template <typename Integer>
    BytePacker& write(Integer value) {
        for (int shift = 8 * (sizeof(Integer) - 1); shift >= 0; shift -= 8) {
            bytes_.push_back(static_cast<char>(static_cast<std::uint64_t>(value) >> shift));
        }
        return *this;
    }

    ByteArray bytes_;
};

/// Reads what `BytePacker` writes. Too few bytes throw `UnsupportedOperationException`.
class ByteUnpacker {
public:
    explicit ByteUnpacker(ByteArray input) : reader_(std::move(input)) {}
    /// Reads the bytes in place; they must outlive the unpacker.
    explicit ByteUnpacker(std::string_view input) : reader_(input) {}

    std::int8_t readByte() { return reader_.takeBigEndian<std::int8_t>(); }
    std::int16_t readShort() { return reader_.takeBigEndian<std::int16_t>(); }
    std::int32_t readInt() { return reader_.takeBigEndian<std::int32_t>(); }
    std::int64_t readLong() { return reader_.takeBigEndian<std::int64_t>(); }
    Timestamp readTimestamp() { return {readLong(), readInt()}; }
    ACE readAce() { return ACE{static_cast<Permission>(readByte()), readTimestamp()}; }

    ByteArray readData() {
        const auto bytes = readDataView();
        return {bytes.begin(), bytes.end()};
    }

    /// `readData` without the copy, valid while the input is.
    std::string_view readDataView() {
        // A negative length widens to more than any input holds.
        return reader_.take(static_cast<std::size_t>(readInt()));
    }

private:
    ByteReader reader_;
};

}  // namespace mirelto
