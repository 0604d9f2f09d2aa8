#pragma once

#include <algorithm>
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

}  // namespace mirelto::util
