#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "mirelto/exceptions.h"
#include "mirelto/value.h"

namespace mirelto {

/// Bytes that a decoder reads in place. Decoders copy out what they keep, so the bytes need only
/// outlive the call, and a reply is held once however deeply its records nest.
class ByteView : public std::string_view {
public:
    // Implicit, so that a decoder takes whatever holds the bytes.
    ByteView(std::string_view bytes) : std::string_view(bytes) {}
    ByteView(const std::string& bytes) : std::string_view(bytes) {}
    ByteView(const ByteArray& bytes) : std::string_view(bytes.data(), bytes.size()) {}
};

/// The one bounds check under both unpackers. A length is tested before anything is allocated.
class ByteReader {
public:
    /// Keeps the bytes.
    explicit ByteReader(ByteArray input)
        : kept_(std::move(input)), input_(kept_.data(), kept_.size()) {}
    /// Reads the bytes in place; they must outlive the reader.
    explicit ByteReader(std::string_view input) : input_(input) {}
    ByteReader(const ByteReader&) = delete;
    ByteReader& operator=(const ByteReader&) = delete;

    bool hasMore() const { return position_ < input_.size(); }

    /// Valid while the input is.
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
    const ByteArray kept_;
    const std::string_view input_;
    std::size_t position_ = 0;
};

}  // namespace mirelto
