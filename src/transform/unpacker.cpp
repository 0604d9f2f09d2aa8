#include "transform/unpacker.h"

#include <cstring>

#include <fmt/format.h>

// The forms are read here and not by msgpack's parser, which reserves whatever an array or map
// header claims. Those kinds are refused by their first byte.
namespace mirelto {
namespace {

[[noreturn]] void refuse(const char* expected, std::uint8_t marker) {
    throw UnsupportedOperationException(
        fmt::format("Unable to decode. Expected {} but found 0x{:02x}", expected, marker));
}

template <typename Float, typename Bits>
Float fromBits(Bits bits) {
    static_assert(sizeof(Float) == sizeof(Bits));
    Float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

}  // namespace

bool Unpacker::readBool() {
    const auto marker = reader_.takeBigEndian<std::uint8_t>();
    if (marker != 0xC2 && marker != 0xC3) refuse("a boolean", marker);
    return marker == 0xC3;
}

std::int64_t Unpacker::readLong() {
    const auto marker = reader_.takeBigEndian<std::uint8_t>();
    if (marker <= 0x7F || marker >= 0xE0) return static_cast<std::int8_t>(marker);
    switch (marker) {
        case 0xCC: return reader_.takeBigEndian<std::uint8_t>();
        case 0xCD: return reader_.takeBigEndian<std::uint16_t>();
        case 0xCE: return reader_.takeBigEndian<std::uint32_t>();
        case 0xD0: return reader_.takeBigEndian<std::int8_t>();
        case 0xD1: return reader_.takeBigEndian<std::int16_t>();
        case 0xD2: return reader_.takeBigEndian<std::int32_t>();
        case 0xCF:
        case 0xD3: return reader_.takeBigEndian<std::int64_t>();
        default: refuse("an integer", marker);
    }
}

double Unpacker::readDouble() {
    switch (const auto marker = reader_.takeBigEndian<std::uint8_t>()) {
        case 0xCA: return fromBits<float>(reader_.takeBigEndian<std::uint32_t>());
        case 0xCB: return fromBits<double>(reader_.takeBigEndian<std::uint64_t>());
        default: refuse("a float", marker);
    }
}

ByteArray Unpacker::readData() {
    const auto bytes = readBytes();
    return {bytes.begin(), bytes.end()};
}

UUID Unpacker::readUuid() {
    const auto bytes = readBytes();
    if (bytes.size() != UUID::BYTE_SIZE) {
        throw UnsupportedOperationException("Unable to decode. A UUID has 16 bytes");
    }
    return UUID(bytes.data());
}

std::string_view Unpacker::readBytes() {
    const auto marker = reader_.takeBigEndian<std::uint8_t>();
    if ((marker & 0xE0) == 0xA0) return reader_.take(marker & 0x1F);
    switch (marker) {
        case 0xC4:
        case 0xD9: return reader_.take(reader_.takeBigEndian<std::uint8_t>());
        case 0xC5:
        case 0xDA: return reader_.take(reader_.takeBigEndian<std::uint16_t>());
        case 0xC6:
        case 0xDB: return reader_.take(reader_.takeBigEndian<std::uint32_t>());
        default: refuse("a byte string", marker);
    }
}

}  // namespace mirelto
