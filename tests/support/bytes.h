#pragma once

#include <string>
#include <string_view>

#include "mirelto/value.h"

namespace mirelto::test {

/// Bytes from hexadecimal digits. Blanks are for the reader, and 'quoted' runs are taken as text.
inline ByteArray hex(std::string_view digits) {
    ByteArray bytes;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (digits[i] == '\'') {
            while (digits[++i] != '\'') bytes.push_back(digits[i]);
        } else if (digits[i] != ' ') {
            const std::string pair(digits.substr(i++, 2));
            bytes.push_back(static_cast<char>(std::stoi(pair, nullptr, 16)));
        }
    }
    return bytes;
}

inline std::string asText(const ByteArray& bytes) { return {bytes.begin(), bytes.end()}; }

}  // namespace mirelto::test
