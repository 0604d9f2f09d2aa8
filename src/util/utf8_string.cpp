#include "util/utf8_string.h"

#include <algorithm>
#include <iterator>

namespace mirelto {
namespace {

struct ByteRange {
    unsigned char lowest;
    unsigned char highest;

    bool holds(unsigned char byte) const { return byte >= lowest && byte <= highest; }
};

constexpr ByteRange CONTINUATION{0x80, 0xBF};

/// One row of the table of well-formed sequences. Bytes after the second are continuations.
struct Form {
    std::size_t length;
    ByteRange first;
    ByteRange second;

    bool begins(std::string_view text) const {
        if (text.size() < length || !first.holds(text[0])) return false;
        for (std::size_t i = 1; i < length; ++i) {
            if (!(i == 1 ? second : CONTINUATION).holds(text[i])) return false;
        }
        return true;
    }
};

constexpr Form FORMS[] = {
    {1, {0x00, 0x7F}, {}},           {2, {0xC2, 0xDF}, CONTINUATION},
    {3, {0xE0, 0xE0}, {0xA0, 0xBF}},                                   // Not overlong.
    {3, {0xE1, 0xEC}, CONTINUATION}, {3, {0xED, 0xED}, {0x80, 0x9F}},  // No surrogates.
    {3, {0xEE, 0xEF}, CONTINUATION}, {4, {0xF0, 0xF0}, {0x90, 0xBF}},  // Planes 1 to 3.
    {4, {0xF1, 0xF3}, CONTINUATION},                                   // Planes 4 to 15.
    {4, {0xF4, 0xF4}, {0x80, 0x8F}},                                   // Plane 16.
};

bool isAscii(unsigned char byte) {
    return byte == '\t' || byte == '\n' || byte == '\r' || (byte >= 0x20 && byte <= 0x7E);
}

}  // namespace

bool isWellFormedUtf8(std::string_view text) {
    while (!text.empty()) {
        const auto* form = std::find_if(std::begin(FORMS), std::end(FORMS),
                                        [&](const Form& row) { return row.begins(text); });
        if (form == std::end(FORMS)) return false;
        text.remove_prefix(form->length);
    }
    return true;
}

bool Utf8String::isValid() const {
    const auto isAllowed = [](unsigned char byte) { return byte >= 0x80 || isAscii(byte); };
    return std::all_of(text_.begin(), text_.end(), isAllowed) && isWellFormedUtf8(text_);
}

bool Utf8String::isAsciiOnly() const { return std::all_of(text_.begin(), text_.end(), isAscii); }

}  // namespace mirelto
