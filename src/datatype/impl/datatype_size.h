#pragma once

#include <cstddef>
#include <cstdint>

#include "mirelto/config.h"

namespace mirelto {

/// The bytes of the values that a datatype holds. Only local writes are held to the limit, so
/// remote ones can take the content beyond it.
class DatatypeSize {
public:
    std::int64_t getContentSize() const { return contentSize_; }
    std::int64_t getAvailableSpace() const { return Config::getMaxDatatypeSize() - contentSize_; }

    bool addable(std::size_t size) const { return replaceable(0, size); }
    bool replaceable(std::size_t oldSize, std::size_t newSize) const {
        return growth(oldSize, newSize) <= getAvailableSpace();
    }

    void add(std::size_t size) { replace(0, size); }
    void subtract(std::size_t size) { replace(size, 0); }
    void replace(std::size_t oldSize, std::size_t newSize) {
        contentSize_ += growth(oldSize, newSize);
    }
    void reset() { contentSize_ = 0; }

private:
    static std::int64_t growth(std::size_t oldSize, std::size_t newSize) {
        return static_cast<std::int64_t>(newSize) - static_cast<std::int64_t>(oldSize);
    }

    std::int64_t contentSize_ = 0;
};

/// The sum of `size()` over values.
template <typename Values>
std::size_t totalSize(const Values& values) {
    std::size_t total = 0;
    for (const auto& value : values) total += value.size();
    return total;
}

}  // namespace mirelto
