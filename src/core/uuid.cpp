/*
 * Generates random identifiers and converts them between 16 bytes and two 64-bit halves.
 * `getBytes` undoes what the byte constructor does, half by half.
 */
#include "core/uuid.h"

#include <array>
#include <cerrno>
#include <system_error>

#include <unistd.h>

#include "util/hash.h"

namespace mirelto {
namespace {

std::array<char, UUID::BYTE_SIZE> randomBytes() {
    std::array<char, UUID::BYTE_SIZE> bytes{};
    // A failure throws, so no identifier is made from the zeroed buffer.
    if (getentropy(bytes.data(), bytes.size()) != 0) {
        throw std::system_error(errno, std::generic_category(), "getentropy");
    }
    // Keeps the low four bits and puts 4 above them: 0xAB becomes 0x4B.
    bytes[6] = static_cast<char>((bytes[6] & 0x0F) | 0x40);  // The version.
    bytes[8] = static_cast<char>((bytes[8] & 0x3F) | 0x80);  // The variant.
    return bytes;
}

std::int64_t readLittleEndian(const char* bytes) {
    std::uint64_t half = 0;
    // Starts at the last byte so that the first ends up lowest: 01 02 and six zeros give 0x0201.
    // The unsigned cast stops a byte of 0x80 or more from spreading its sign over the half.
    for (int i = 7; i >= 0; --i) half = half << 8 | static_cast<unsigned char>(bytes[i]);
    return static_cast<std::int64_t>(half);
}

}  // namespace

const UUID& UUID::getEmptyUuid() {
    static constexpr UUID EMPTY = createEmptyUuid();
    return EMPTY;
}

// The temporary array lives until the delegated constructor has read it.
UUID::UUID() : UUID(randomBytes().data()) {}

UUID::UUID(const char* bytes) : msb_(readLittleEndian(bytes)), lsb_(readLittleEndian(bytes + 8)) {}

std::string UUID::getBytes() const {
    std::string bytes;
    for (const std::uint64_t half : {msb_, lsb_}) {
        for (int shift = 0; shift < 64; shift += 8) bytes += static_cast<char>(half >> shift);
    }
    return bytes;
}

std::string UUID::toString() const { return util::toHex(getBytes()); }

}  // namespace mirelto
