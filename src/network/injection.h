#pragma once

#include <algorithm>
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

/// Whether the text stays one segment of a URL's path.
inline bool isSafePathSegment(std::string_view text) {
    const auto isControlOrBlank = [](unsigned char byte) { return byte <= ' ' || byte == 0x7F; };
    return text != "." && text != ".." && text.find_first_of("/\\?#") == std::string_view::npos &&
           std::none_of(text.begin(), text.end(), isControlOrBlank);
}

}  // namespace mirelto::network
