#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <tuple>

namespace mirelto {

/// Names a client, a user or a datatype. Its bytes are those of `msb` and then of `lsb`, each
/// little-endian; its order is that of the two signed halves, and shows in packed access lists.
class UUID {
public:
    static constexpr std::size_t BYTE_SIZE = 16;
    static constexpr std::size_t size() { return BYTE_SIZE; }

    static const UUID& getEmptyUuid();
    static constexpr UUID createEmptyUuid() { return {0, 0}; }

    /// A new random (version 4) identifier.
    UUID();
    /// From `BYTE_SIZE` bytes.
    explicit UUID(const char* bytes);
    constexpr UUID(std::int64_t msb, std::int64_t lsb) : msb_(msb), lsb_(lsb) {}

    std::int64_t getMsb() const { return msb_; }
    std::int64_t getLsb() const { return lsb_; }
    std::string getBytes() const;
    std::string toString() const;

    bool operator==(const UUID& other) const { return msb_ == other.msb_ && lsb_ == other.lsb_; }
    bool operator!=(const UUID& other) const { return !(*this == other); }
    bool operator<(const UUID& other) const {
        return std::tie(msb_, lsb_) < std::tie(other.msb_, other.lsb_);
    }

private:
    std::int64_t msb_;
    std::int64_t lsb_;
};

}  // namespace mirelto
