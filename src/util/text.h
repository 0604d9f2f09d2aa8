#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

namespace mirelto::util {

/// Orders header names: ASCII without regard to case, whatever the locale.
struct LessIgnoringCase {
    bool operator()(std::string_view left, std::string_view right) const {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; };
        return std::lexicographical_compare(left.begin(), left.end(), right.begin(), right.end(),
                                            [&](char l, char r) { return lower(l) < lower(r); });
    }
};

inline bool equalsIgnoringCase(std::string_view left, std::string_view right) {
    return !LessIgnoringCase()(left, right) && !LessIgnoringCase()(right, left);
}

/// For a log record: the text, or when it is longer than `limit` bytes, its first ones and its
/// length, so that one record stays short whatever a peer sends.
inline std::string excerpt(std::string_view text, std::size_t limit = 256) {
    if (text.size() <= limit) return std::string(text);
    return std::string(text.substr(0, limit)) + "... (" + std::to_string(text.size()) + " bytes)";
}

}  // namespace mirelto::util
