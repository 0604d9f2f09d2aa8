#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>

#include "mirelto/exceptions.h"
#include "mirelto/value.h"

namespace mirelto {

/// The one bounds check under both unpackers. A length is tested before anything is allocated.
class ByteReader {
public:
    explicit ByteReader(ByteArray input) : input_(std::move(input)) {}

    bool hasMore() const { return position_ < input_.size(); }

    std::string_view take(std::size_t count) {
        if (count > input_.size() - position_) {
            throw UnsupportedOperationException("Unable to decode. The input ends too early");
        }
        return {input_.data() + std::exchange(position_, position_ + count), count};
    }

    template <typename Integer>
    Integer takeBigEndian() {
        std::uint64_t value = 0;
        for (const unsigned char byte : take(sizeof(Integer))) value = value << 8 | byte;
        return static_cast<Integer>(value);
    }

private:
    ByteArray input_;
    std::size_t position_ = 0;
};

}  // namespace mirelto
