#pragma once

#include <type_traits>

// Two's-complement arithmetic that wraps around, for numbers that a peer or the host chooses.
namespace mirelto::util {

template <typename T>
constexpr T wrappingAdd(T left, T right) {
    using Unsigned = std::make_unsigned_t<T>;
    return static_cast<T>(static_cast<Unsigned>(left) + static_cast<Unsigned>(right));
}

template <typename T>
constexpr T wrappingSubtract(T left, T right) {
    using Unsigned = std::make_unsigned_t<T>;
    return static_cast<T>(static_cast<Unsigned>(left) - static_cast<Unsigned>(right));
}

}  // namespace mirelto::util
