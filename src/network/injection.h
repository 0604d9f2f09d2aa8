#pragma once

#include <algorithm>
#include <string>
#include <string_view>

// Text from the host that would change a request, instead of being a piece of it.
namespace mirelto::network {

/// Whether no name or value would end its header line early.
template <typename Headers>
bool areSafeHeaders(const Headers& headers) {
    constexpr std::string_view BREAKS("\r\n\0", 3);
    return std::all_of(headers.begin(), headers.end(), [&](const auto& header) {
        return header.first.find_first_of(BREAKS) == std::string_view::npos &&
               header.second.find_first_of(BREAKS) == std::string_view::npos;
    });
}

namespace detail {

inline bool staysOneSegment(std::string_view text) {
    const auto isControlOrBlank = [](unsigned char byte) { return byte <= ' ' || byte == 0x7F; };
    return text != "." && text != ".." && text.find_first_of("/\\?#") == std::string_view::npos &&
           std::none_of(text.begin(), text.end(), isControlOrBlank);
}

/// Each "%" with two hexadecimal digits becomes the byte that they give; any other "%" stays.
inline std::string percentDecoded(std::string_view text) {
    const auto valueOf = [](char digit) {
        if (digit >= '0' && digit <= '9') return digit - '0';
        if (digit >= 'a' && digit <= 'f') return digit - 'a' + 10;
        if (digit >= 'A' && digit <= 'F') return digit - 'A' + 10;
        return -1;
    };
    std::string decoded;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const int high = i + 2 < text.size() && text[i] == '%' ? valueOf(text[i + 1]) : -1;
        const int low = high < 0 ? -1 : valueOf(text[i + 2]);
        if (low < 0) {
            decoded += text[i];
        } else {
            decoded += static_cast<char>(high * 16 + low);
            i += 2;
        }
    }
    return decoded;
}

}  // namespace detail

/// Whether the text stays one segment of a URL's path, also where a gateway decodes the
/// percent-encoded bytes before it routes, as it may.
inline bool isSafePathSegment(std::string_view text) {
    return detail::staysOneSegment(text) && detail::staysOneSegment(detail::percentDecoded(text));
}

}  // namespace mirelto::network
